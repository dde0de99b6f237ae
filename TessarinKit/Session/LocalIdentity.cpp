#include "TessarinKit/Session/LocalIdentity.h"

#include "TessarinCore/KeyStore/KeyStore.h"

namespace tessarin {

namespace {
constexpr auto afterFirstUnlock = KeyStore::Accessibility::afterFirstUnlock;
}

LocalIdentity LocalIdentity::generate(const QString& username)
{
    return LocalIdentity{
        UserID::random(),
        DeviceID::random(),
        username,
        crypto::Ed25519PrivateKey::generate(),
        crypto::X25519PrivateKey::generate(),
        crypto::Ed25519PrivateKey::generate(),
        crypto::X25519PrivateKey::generate(),
        crypto::X25519PrivateKey::generate(),
        0,
        {},
        crypto::SymmetricKey::random(),
    };
}

QStringList LocalIdentity::keyAccounts() const
{
    return {KeyStore::Account::identitySig,        KeyStore::Account::identityDh,
            KeyStore::Account::adk,                KeyStore::Account::deviceSig(deviceID),
            KeyStore::Account::deviceDh(deviceID), KeyStore::Account::signedPrekey(deviceID, spkID)};
}

namespace {
QCoro::Task<void> saveKeys(const LocalIdentity& identity, KeyStore& keys, QStringList accounts)
{
    co_await keys.saveSigningKey(identity.ikSig, accounts[0], afterFirstUnlock);
    co_await keys.saveAgreementKey(identity.ikDh, accounts[1], afterFirstUnlock);
    co_await keys.saveSymmetricKey(identity.adk, accounts[2], afterFirstUnlock);
    co_await keys.saveSigningKey(identity.dkSig, accounts[3], afterFirstUnlock);
    co_await keys.saveAgreementKey(identity.dkDh, accounts[4], afterFirstUnlock);
    co_await keys.saveAgreementKey(identity.spk, accounts[5], afterFirstUnlock);
}
} // namespace

QCoro::Task<void> LocalIdentity::save(KeyStore& keys) const
{
    co_await saveKeys(*this, keys, keyAccounts());
}

QCoro::Task<void> LocalIdentity::saveStaged(KeyStore& keys) const
{
    QStringList staged;
    for (const QString& account : keyAccounts())
        staged.append(KeyStore::Account::staging(account));
    co_await saveKeys(*this, keys, staged);
}

QCoro::Task<void> LocalIdentity::promoteStaged(KeyStore& keys) const
{
    for (const QString& account : keyAccounts())
        co_await keys.rename(KeyStore::Account::staging(account), account, afterFirstUnlock);
}

QCoro::Task<void> LocalIdentity::discardStaged(KeyStore& keys) const
{
    for (const QString& account : keyAccounts())
        co_await keys.remove(KeyStore::Account::staging(account));
}

QCoro::Task<LocalIdentity> LocalIdentity::load(KeyStore& keys, UserID userID, DeviceID deviceID, QString username,
                                               std::uint32_t spkID,
                                               std::optional<QList<std::uint32_t>> retainedSPKIDs)
{
    auto ikSig = co_await keys.loadSigningKey(KeyStore::Account::identitySig);
    auto ikDh = co_await keys.loadAgreementKey(KeyStore::Account::identityDh);
    auto dkSig = co_await keys.loadSigningKey(KeyStore::Account::deviceSig(deviceID));
    auto dkDh = co_await keys.loadAgreementKey(KeyStore::Account::deviceDh(deviceID));
    auto spk = co_await keys.loadAgreementKey(KeyStore::Account::signedPrekey(deviceID, spkID));
    auto adk = co_await keys.loadSymmetricKey(KeyStore::Account::adk);
    co_return LocalIdentity{
        userID,
        deviceID,
        std::move(username),
        std::move(ikSig),
        std::move(ikDh),
        std::move(dkSig),
        std::move(dkDh),
        std::move(spk),
        spkID,
        retainedSPKIDs.value_or(QList<std::uint32_t>{spkID}),
        std::move(adk),
    };
}

QCoro::Task<void> LocalIdentity::migrateKeychainAccessibility(KeyStore& keys, DeviceID deviceID)
{
    const QString accounts[] = {KeyStore::Account::identitySig, KeyStore::Account::identityDh, KeyStore::Account::adk,
                                KeyStore::Account::deviceSig(deviceID)};
    for (const QString& account : accounts) {
        try {
            co_await keys.update(account, afterFirstUnlock);
        } catch (...) {
            // The next item still gets its chance.
        }
    }
}

} // namespace tessarin
