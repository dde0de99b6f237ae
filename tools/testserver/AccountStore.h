#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessarin::testserver {

struct Caller;

// Accounts, their devices with certificates and signed prekeys, and the key directory that
// is built from them. Every change of a user's devices or prekeys moves the directory on:
// a higher version and a new head.
class AccountStore {
public:
    struct Prekey {
        quint32 id = 0;
        QByteArray pub;
        QByteArray sig;
        qint64 expiresAt = 0;
    };
    struct Device {
        QString deviceId;
        QString userId;
        int platform = 0;
        QByteArray cert;
        QByteArray dkSigPub;
        Prekey prekey;
        QList<Prekey> previousPrekeys; // newest first
        qint64 createdAt = 0;
        qint64 lastSeenAt = 0;
        bool revoked = false;
    };
    struct User {
        QString userId;
        QString username;
        QByteArray ikSigPub;
        QByteArray ikDhPub;
        QStringList deviceIds; // in the order they were added
        qint64 dirVersion = 0;
        QByteArray dirHead;
    };

    // Earlier prekeys listed beside the current one; the client keeps four in all.
    static constexpr int keptPreviousPrekeys = 3;

    const User* user(const QString& userId) const;
    const User* userByName(const QString& username) const;
    const Device* device(const QString& deviceId) const;
    QList<const Device*> devicesOf(const QString& userId, bool includeRevoked) const;

    void addUser(User user, Device firstDevice);
    void addDevice(Device device);
    void revokeDevice(const QString& deviceId);
    void replacePrekey(const QString& deviceId, const Prekey& prekey);
    void replaceCertificate(const QString& deviceId, int platform, const QByteArray& cert);
    void touch(const QString& deviceId, qint64 now);

    // Bearer tokens and login challenges.
    QString issueToken(const QString& userId, const QString& deviceId, qint64 expiresAt);
    std::optional<Caller> callerForToken(const QString& token, qint64 now) const;
    void dropToken(const QString& token);
    void dropTokensOf(const QString& deviceId);
    QString issueNonce(qint64 expiresAt);
    // A nonce is good for one verification attempt, whatever its outcome.
    bool takeNonce(const QString& nonce, qint64 now);

    QJsonObject save() const;
    void load(const QJsonObject& state);

private:
    void moveDirectory(const QString& userId);

    QHash<QString, User> m_users;
    QHash<QString, QString> m_userIdByName;
    QHash<QString, Device> m_devices;
    struct TokenOwner {
        QString userId;
        QString deviceId;
        qint64 expiresAt = 0;
    };
    QHash<QString, TokenOwner> m_tokens;
    QHash<QString, qint64> m_nonces;
};

} // namespace tessarin::testserver
