#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin {

// Errors of engine services whose subsystems (account sync and device linking) are not built
// yet. They carry no user text; the model maps each case (see UserMessages).

class LogoutError : public std::exception {
public:
    enum class Kind { lastDevice, needsNetwork };
    explicit LogoutError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override
    {
        return m_kind == Kind::lastDevice ? "LogoutError.lastDevice" : "LogoutError.needsNetwork";
    }

private:
    Kind m_kind;
};

class ClearLocalDataError : public std::exception {
public:
    enum class Kind { alreadyRegistered };
    Kind kind() const { return Kind::alreadyRegistered; }
    const char* what() const noexcept override { return "ClearLocalDataError.alreadyRegistered"; }
};

class LinkError : public std::exception {
public:
    enum class Kind { malformedPayload, alreadyRegistered, timedOut, cancelled, peerTooOld, qrAlreadyUsed, helloNotReceived };
    explicit LinkError(Kind kind, QString detail = {}) : m_kind(kind), m_what("LinkError " + detail.toUtf8()) {}
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QByteArray m_what;
};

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
