#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <stop_token>

namespace tessarin {

// Checks that the person at the computer is the device owner before the lock screen opens.
class DeviceAuthenticator {
public:
    // Why the check did not pass (cancelled, no method set up, refused); `description` is shown.
    class AuthenticationError : public std::exception {
    public:
        explicit AuthenticationError(QString description)
            : m_description(std::move(description)), m_utf8(m_description.toUtf8())
        {
        }
        QString description() const { return m_description; }
        const char* what() const noexcept override { return m_utf8.constData(); }

    private:
        QString m_description;
        QByteArray m_utf8;
    };

    virtual ~DeviceAuthenticator() = default;
    // True when the owner was confirmed, false when declined without an error; throws
    // AuthenticationError otherwise. A stop withdraws a prompt that is still open.
    virtual QCoro::Task<bool> authenticate(QString reason, std::stop_token stop) = 0;
};

// The authenticator of a build without a desktop login check: it says so instead of unlocking.
class UnavailableAuthenticator final : public DeviceAuthenticator {
public:
    QCoro::Task<bool> authenticate(QString reason, std::stop_token stop) override;
};

} // namespace tessarin
