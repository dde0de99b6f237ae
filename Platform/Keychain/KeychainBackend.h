#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace tessarin {

// Which protection class an item asks for. The desktop keychain has one class for every item
// (the user's unlocked login keyring); the value is kept so that callers state their intent and
// stores that can tell the classes apart do so.
enum class KeychainAccessibility {
    whenUnlocked,
    afterFirstUnlock,
};

// The outcome of one keychain call: a status code (0 success), the keychain's own message for a
// failure, and the data of a successful read.
struct KeychainResult {
    // Status codes shared by every backend.
    static constexpr int success = 0;
    static constexpr int itemNotFound = 1;
    static constexpr int couldNotDelete = 2;
    static constexpr int accessDeniedByUser = 3;
    static constexpr int accessDenied = 4;
    static constexpr int noBackendAvailable = 5;
    static constexpr int notImplemented = 6;
    static constexpr int otherError = 7;

    int status = success;
    QString message;
    QByteArray data;

    bool ok() const { return status == success; }
    bool notFound() const { return status == itemNotFound; }
};

// Generic-password items addressed by service and account name, kept on this machine only.
// Every call completes asynchronously; results are delivered on the caller's thread.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;

    virtual QCoro::Task<KeychainResult> read(QString service, QString account) = 0;
    // Replaces an existing item of the same service and account.
    virtual QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data,
                                              KeychainAccessibility accessibility) = 0;
    virtual QCoro::Task<KeychainResult> remove(QString service, QString account) = 0;
};

} // namespace tessarin
