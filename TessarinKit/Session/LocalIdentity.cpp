/*
 * Creates a device's identity and moves its six private keys in and out of the key store. Saving,
 * staging and loading all work on one list of account names whose order is fixed by
 * keyAccountsOf(), and the helpers pick keys by position in it. A new identity goes through
 * saveStaged() and then either promoteStaged() or discardStaged(), with loadStaged() able to pick
 * it up in between. The tasks hold references to the key store, which must outlive them.
 */
#include "TessarinKit/Session/LocalIdentity.h"

#include "TessarinCore/KeyStore/KeyStore.h"

namespace tessarin {

namespace {
constexpr auto afterFirstUnlock = KeyStore::Accessibility::afterFirstUnlock;

// `accounts` in the order of keyAccounts(); the reads go in the order restore has always used.
QCoro::Task<LocalIdentity> loadKeys(KeyStore& keys, QStringList accounts, UserID userID, DeviceID deviceID,
                                    QString username, std::uint32_t spkID, QList<std::uint32_t> retainedSPKIDs)
{
    auto ikSig = co_await keys.loadSigningKey(accounts[0]);
    auto ikDh = co_await keys.loadAgreementKey(accounts[1]);
    auto dkSig = co_await keys.loadSigningKey(accounts[3]);
    auto dkDh = co_await keys.loadAgreementKey(accounts[4]);
    auto spk = co_await keys.loadAgreementKey(accounts[5]);
    // Index 2, although read last: the position in the list and the order of reading differ.
    auto adk = co_await keys.loadSymmetricKey(accounts[2]);
    // Filled by position, so the order must follow the struct's fields. Several keys share a type,
    // and two of them swapped would still compile.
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
        std::move(retainedSPKIDs),
        std::move(adk),
    };
}

QStringList keyAccountsOf(const DeviceID& deviceID, std::uint32_t spkID)
{
    // saveKeys() and loadKeys() index into this order, so a change here must be made in both. The
    // first three names carry no device id: a plain save() of another identity would write to the
    // same three items.
    return {KeyStore::Account::identitySig,        KeyStore::Account::identityDh,
            KeyStore::Account::adk,                KeyStore::Account::deviceSig(deviceID),
            KeyStore::Account::deviceDh(deviceID), KeyStore::Account::signedPrekey(deviceID, spkID)};
}
} // namespace

LocalIdentity LocalIdentity::generate(const QString& username)
{
    // loadStaged() counts on the prekey id 0 and the empty retained list set here, since the
    // staged record stores neither.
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
    return keyAccountsOf(deviceID, spkID);
}

namespace {
// The identity is held by reference across the suspensions, so the caller must keep it alive until
// the task ends.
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

namespace {
QStringList stagedAccounts(const QStringList& accounts)
{
    QStringList staged;
    for (const QString& account : accounts)
        staged.append(KeyStore::Account::staging(account));
    return staged;
}

QString registrationRecordAccount()
{
    return KeyStore::Account::staging(KeyStore::Account::registration);
}
} // namespace

QCoro::Task<void> LocalIdentity::saveStaged(KeyStore& keys) const
{
    co_await saveKeys(*this, keys, stagedAccounts(keyAccounts()));
    // Written last: a record means every key it names is there.
    co_await keys.save(userID.toByteArray() + deviceID.toByteArray() + username.toUtf8(), registrationRecordAccount(),
                       afterFirstUnlock);
}

QCoro::Task<void> LocalIdentity::promoteStaged(KeyStore& keys) const
{
    // The record is removed only after the last key has moved; a rename that throws ends the loop
    // with the record still in place.
    for (const QString& account : keyAccounts())
        co_await keys.rename(KeyStore::Account::staging(account), account, afterFirstUnlock);
    co_await keys.remove(registrationRecordAccount());
}

QCoro::Task<void> LocalIdentity::discardStaged(KeyStore& keys) const
{
    // The record goes first: without it loadStaged() reports nothing, even if some staged keys are
    // still there.
    co_await keys.remove(registrationRecordAccount());
    for (const QString& account : keyAccounts())
        co_await keys.remove(KeyStore::Account::staging(account));
}

QCoro::Task<std::optional<LocalIdentity>> LocalIdentity::loadStaged(KeyStore& keys)
{
    // The offset where the name begins; it counts the device id as being as long as a user id.
    constexpr qsizetype idsSize = 2 * UserID::size;
    std::optional<QByteArray> record;
    try {
        record = co_await keys.loadIfPresent(registrationRecordAccount());
    } catch (...) {
    }
    // A record of exactly idsSize bytes has an empty name and is refused too. A failed read ends
    // here as well, because it leaves the record unset.
    if (!record || record->size() <= idsSize)
        co_return std::nullopt;
    const UserID userID = UserID::fromBytes(QByteArrayView(*record).first(UserID::size));
    const DeviceID deviceID = DeviceID::fromBytes(QByteArrayView(*record).sliced(UserID::size, DeviceID::size));
    const QString username = QString::fromUtf8(record->sliced(idsSize));
    std::optional<LocalIdentity> identity;
    try {
        // A new identity's prekey is 0 and it retains none, as generate() makes it.
        QCoro::Task<LocalIdentity> loading =
            loadKeys(keys, stagedAccounts(keyAccountsOf(deviceID, 0)), userID, deviceID, username, 0, {});
        // If one key fails to load, the assignment is never reached and the caller gets no
        // identity rather than a partial one.
        identity = co_await std::move(loading);
    } catch (...) {
    }
    co_return identity;
}

QCoro::Task<LocalIdentity> LocalIdentity::load(KeyStore& keys, UserID userID, DeviceID deviceID, QString username,
                                               std::uint32_t spkID,
                                               std::optional<QList<std::uint32_t>> retainedSPKIDs)
{
    // Without a retained list the current prekey is the only one kept: spkID 4 gives {4}. A list
    // that is given but empty stays empty. The task is named before it is awaited, as in
    // OffMainThread.h.
    QCoro::Task<LocalIdentity> loading = loadKeys(keys, keyAccountsOf(deviceID, spkID), userID, deviceID,
                                                  std::move(username), spkID,
                                                  retainedSPKIDs.value_or(QList<std::uint32_t>{spkID}));
    co_return co_await std::move(loading);
}

QCoro::Task<void> LocalIdentity::migrateKeychainAccessibility(KeyStore& keys, DeviceID deviceID)
{
    const QString accounts[] = {KeyStore::Account::identitySig, KeyStore::Account::identityDh, KeyStore::Account::adk,
                                KeyStore::Account::deviceSig(deviceID)};
    for (const QString& account : accounts) {
        // Each item has its own try, so the task goes through all the accounts and ends normally
        // even when updates fail.
        try {
            co_await keys.update(account, afterFirstUnlock);
        } catch (...) {
            // The next item still gets its chance.
        }
    }
}

} // namespace tessarin
