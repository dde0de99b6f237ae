#pragma once

#include "TessarinKit/DeviceLink/LinkError.h"
#include "TessarinKit/DeviceLink/LocalDataService.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin {

// The account services' errors under the names the model maps (see UserMessages).
using LogoutError = LocalDataService::LogoutError;
using ClearLocalDataError = LocalDataService::ClearLocalDataError;

// A service of a later subsystem that this build does not have yet. Thrown instead of
// pretending that the operation worked.
class ServiceUnavailableError : public std::exception {
public:
    explicit ServiceUnavailableError(QString service) : m_what(("service unavailable: " + service).toUtf8()) {}
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

} // namespace tessarin
