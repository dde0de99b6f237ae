#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin {

// A failure to reach the server or a socket that ended; description() is the text reported
// in the connection's transport errors and logs.
class NetworkError : public std::exception {
public:
    enum class Kind {
        cannotConnectToHost, // no candidate server was healthy
        timedOut,
        transport,           // the TCP or TLS socket failed
        handshakeRefused,    // the server answered the upgrade with a status other than 101
        closedByServer,
        protocolViolation,   // the server broke the WebSocket protocol or a size limit
        insecureTransport,   // a token would have travelled in clear to a remote host
    };

    NetworkError(Kind kind, QString description);

    Kind kind() const { return m_kind; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_description;
    QByteArray m_what;
};

} // namespace tessarin
