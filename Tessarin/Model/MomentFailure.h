#pragma once

#include "Platform/Logging/LogPrivacy.h"
#include "Tessarin/Model/CancellationCheck.h"

#include <QString>

#include <exception>

namespace tessarin {

// A failure's description as a private log argument.
inline QString momentFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return privateValue(QString::fromUtf8(error.what()));
    } catch (...) {
        return privateValue(QStringLiteral("unknown"));
    }
}

} // namespace tessarin
