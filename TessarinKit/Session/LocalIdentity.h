#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "Platform/Crypto/SymmetricKey.h"
#include "Platform/Crypto/X25519.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Proto.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tessarin {

struct DeviceCert;
class KeyStore;

// The signed-in device's own identity: who it is and every private key it needs. A changed
// identity is a new value.
struct LocalIdentity {
    UserID userID;
    DeviceID deviceID;
    QString username;
    crypto::Ed25519PrivateKey ikSig; // the account's identity signing key; signs device certificates
    crypto::X25519PrivateKey ikDh;
    crypto::Ed25519PrivateKey dkSig; // this device's signing key; signs its signed prekeys
    crypto::X25519PrivateKey dkDh;
    crypto::X25519PrivateKey spk;    // the current signed prekey
    std::uint32_t spkID = 0;
    QList<std::uint32_t> retainedSPKIDs; // ascending
    crypto::SymmetricKey adk;            // the account data key; the database key derives from it

    // The upload form of the current signed prekey.
    struct SignedPrekeyUpload {
        QByteArray spkPub;
        QByteArray spkSig;
        qint64 spkExpiresAt = 0;
    };

    // New random ids and keys, prekey 0, a fresh account data key.
    static LocalIdentity generate(const QString& username);

    DeviceCert makeDeviceCert(Proto::Platform platform, const QDateTime& issuedAt) const;
    SignedPrekeyUpload makeSignedPrekey(double validForSeconds, const QDateTime& from) const;

    // Writes the six key items; the first failing write ends with its error.
    QCoro::Task<void> save(KeyStore& keys) const;
    // The same items under their staging names, where they wait until the server has accepted
    // the account: promoteStaged() moves them to their own names, discardStaged() removes them
    // (ignoring failures), so a refused registration never touches an account's keys. Until
    // then loadStaged() reads them back, also after a restart: none when none are staged or
    // they do not read.
    QCoro::Task<void> saveStaged(KeyStore& keys) const;
    QCoro::Task<void> promoteStaged(KeyStore& keys) const;
    QCoro::Task<void> discardStaged(KeyStore& keys) const;
    static QCoro::Task<std::optional<LocalIdentity>> loadStaged(KeyStore& keys);
    // The account names of the six key items, in the order they are saved.
    QStringList keyAccounts() const;
    // Reads the key items in a fixed order; the first failing read ends with its error.
    static QCoro::Task<LocalIdentity> load(KeyStore& keys, UserID userID, DeviceID deviceID, QString username,
                                           std::uint32_t spkID, std::optional<QList<std::uint32_t>> retainedSPKIDs);
    // Marks the long-lived items accessible after first unlock; failures are ignored.
    static QCoro::Task<void> migrateKeychainAccessibility(KeyStore& keys, DeviceID deviceID);
};

} // namespace tessarin
