#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace tessarin {

class ChatSession;

// Whose data this installation holds, signing out of the account on this device, and wiping a
// device that holds no signed-in account. Owned by the session (session.localData()).
class LocalDataService : public QObject {
    Q_OBJECT
public:
    struct LogoutOptions {
        bool preserveHistory = false; // keep the history for a later sign-in of the same account
        bool confirmDeregister = false; // the user accepted that the only device ends the account
        // The user accepted erasing this device's keys although only the server says the device
        // is no longer on the account: that answer cannot be checked here, and on the account's
        // only device it would end the account.
        bool confirmGoneDevice = false;
        // Runs once the logout goes ahead, before the connection closes: what must still reach
        // peers (a call's hang-up) goes out here, which it no longer can once the device is
        // revoked and its keys are gone.
        std::function<QCoro::Task<void>()> beforeDisconnect = {};
    };
    struct LogoutResult {
        bool deregistered = false;
    };

    class LogoutError : public std::exception {
    public:
        // incomplete: signed out, but some local data could not be cleared (steps() names them).
        // goneUnconfirmed: the server says this device is gone, and confirmGoneDevice is false.
        enum class Kind { lastDevice, needsNetwork, incomplete, goneUnconfirmed };
        static LogoutError lastDevice() { return LogoutError(Kind::lastDevice, {}); }
        static LogoutError goneUnconfirmed() { return LogoutError(Kind::goneUnconfirmed, {}); }
        static LogoutError needsNetwork() { return LogoutError(Kind::needsNetwork, {}); }
        static LogoutError incomplete(QStringList steps) { return LogoutError(Kind::incomplete, std::move(steps)); }
        Kind kind() const { return m_kind; }
        QStringList steps() const { return m_steps; }
        QString description() const;
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        LogoutError(Kind kind, QStringList steps);
        Kind m_kind;
        QStringList m_steps;
        QByteArray m_what;
    };

    class ClearLocalDataError : public std::exception {
    public:
        enum class Kind { alreadyRegistered, incomplete };
        static ClearLocalDataError alreadyRegistered() { return ClearLocalDataError(Kind::alreadyRegistered, {}); }
        static ClearLocalDataError incomplete(QStringList steps)
        {
            return ClearLocalDataError(Kind::incomplete, std::move(steps));
        }
        Kind kind() const { return m_kind; }
        QStringList steps() const { return m_steps; }
        QString description() const;
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        ClearLocalDataError(Kind kind, QStringList steps);
        Kind m_kind;
        QStringList m_steps;
        QByteArray m_what;
    };

    explicit LocalDataService(ChatSession& session, QObject* parent = nullptr);

    // Claims the installation for `userID` before the account writes anything: another owner's
    // database and vault are deleted first, then the owner record is written.
    QCoro::Task<void> ensureLocalDataOwner(UserID userID);
    QCoro::Task<LogoutResult> logout(LogoutOptions options);
    QCoro::Task<void> clearLocalData();
    QCoro::Task<bool> hasRetainedLocalData();

    // The keychain's owner record of a user: the 16 id bytes and 16 zero bytes.
    static QByteArray ownerRecord(const UserID& userID);

private:
    struct DeviceState {
        bool gone = false;
        bool last = false;
    };
    QCoro::Task<DeviceState> deviceState(DeviceID deviceID);
    QCoro::Task<DeviceState> fetchDeviceState(DeviceID deviceID);
    // Runs every clearing step; returns the labels of those that failed.
    QCoro::Task<QStringList> clearAfterLogout(bool keep, bool last, UserID userID);

    ChatSession& m_session;
};

} // namespace tessarin
