// Registration, restore and login.

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/API/AccountRecords.h"
#include "TessarinKit/DeviceLink/LocalDataService.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Session/StoreWork.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDateTime>

namespace tessarin {

namespace {
constexpr double prekeyValiditySeconds = 604800.0;

// Kept out of the coroutines: GCC 12 mishandles initializer lists inside them.
QStringList accountKeyItems()
{
    return {KeyStore::Account::adk, KeyStore::Account::identitySig};
}
} // namespace

QCoro::Task<void> ChatSession::openStore(QString keyHex)
{
    // Opening may convert the file and run migrations: longer than a frame.
    ChatStore* store = &m_store;
    auto open = [store, keyHex] { store->open(keyHex); };
    QCoro::Task<void> opening = onStoreWorker(std::move(open));
    co_await std::move(opening);
}

QCoro::Task<bool> ChatSession::holdsAccountKeys()
{
    const QStringList accounts = accountKeyItems();
    for (const QString& account : accounts) {
        try {
            co_await m_keys.load(account);
            co_return true;
        } catch (const KeyStoreError& error) {
            if (error.kind() != KeyStoreError::Kind::notFound)
                throw;
        }
    }
    co_return false;
}

QCoro::Task<void> ChatSession::registerAccount(QString inviteCode, QString username, QUrl serverURL)
{
    // A second account would replace the keys the stored one's database opens with.
    const bool holdsAccount = co_await holdsAccountKeys();
    if (holdsAccount || m_identity)
        throw SessionError::alreadyRegistered();

    // The staged identity of a registration whose answer never came goes out again: the server
    // may hold its account, which would be lost with new keys.
    std::optional<LocalIdentity> pending = co_await LocalIdentity::loadStaged(m_keys);
    if (pending && pending->username != username) {
        co_await pending->discardStaged(m_keys);
        pending.reset();
    }
    bool staged = pending.has_value();
    const QDateTime issuedAt = QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC);
    LocalIdentity identity = staged ? std::move(*pending) : LocalIdentity::generate(username);
    const DeviceCert certificate = identity.makeDeviceCert(m_platform, issuedAt);
    const LocalIdentity::SignedPrekeyUpload prekey = identity.makeSignedPrekey(prekeyValiditySeconds, issuedAt);

    RegisterRequest request;
    request.inviteCode = inviteCode;
    request.username = username;
    request.userId = identity.userID.hex();
    request.ikSigPub = base64::encode(identity.ikSig.publicKey().raw());
    request.ikDhPub = base64::encode(identity.ikDh.publicKey().raw());
    request.deviceId = identity.deviceID.hex();
    request.deviceCert = base64::encode(certificate.serialized());
    request.platform = Proto::rawValue(m_platform);
    request.spkId = identity.spkID;
    request.spkPub = base64::encode(prekey.spkPub);
    request.spkSig = base64::encode(prekey.spkSig);
    request.spkExpiresAt = prekey.spkExpiresAt;

    // The keys are kept before the server hears of the account, under staging names, so that an
    // accepted account can never lose them and a refused one leaves nothing behind. They stay
    // staged while the server's answer is unknown.
    std::exception_ptr failure;
    // A session that ended while the server was asked leaves the keys staged, as an unknown
    // answer does.
    QPointer<ChatSession> self(this);
    try {
        if (!staged) {
            co_await identity.saveStaged(m_keys);
            staged = true;
        }
        co_await m_api.registerAccount(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw OperationCancelled();
    if (failure) {
        RegistrationOutcome outcome = RegistrationOutcome::refused;
        if (staged) {
            QCoro::Task<RegistrationOutcome> finding = registrationOutcome(identity, failure);
            outcome = co_await std::move(finding);
        }
        if (outcome == RegistrationOutcome::refused)
            co_await identity.discardStaged(m_keys);
        if (outcome != RegistrationOutcome::accepted)
            std::rethrow_exception(failure);
    }

    co_await localData().ensureLocalDataOwner(identity.userID);
    co_await identity.promoteStaged(m_keys);
    QList<std::uint32_t> index;
    index.append(identity.spkID);
    co_await m_keys.savePrekeyIndex(index, identity.deviceID);
    co_await openStore(LocalDatabaseKey::sqlcipherKeyHex(identity.adk.bytes()));
    if (!self)
        throw OperationCancelled();
    m_store.saveAccount(AccountRecord::make(identity.userID, username, identity.deviceID,
                                            serverURL.toString(QUrl::FullyEncoded), now()));

    m_retainedSPKKeys.clear();
    m_retainedSPKKeys.insert(identity.spkID, identity.spk);
    m_identity = std::move(identity);
    qCInfo(log::session).noquote() << QString::fromUtf8("已注册 %1").arg(username);
}

QCoro::Task<ChatSession::RegistrationOutcome> ChatSession::registrationOutcome(const LocalIdentity& identity,
                                                                             std::exception_ptr failure)
{
    // Only a refusal is a clear answer, and a second registration of an account the server
    // accepted is refused too (its name is taken): a login with the identity's device key tells
    // whether it was taken by this identity.
    bool refusal = false;
    try {
        std::rethrow_exception(failure);
    } catch (const APIClient::APIError& error) {
        refusal = error.kind() == APIClient::APIError::Kind::http && error.status() >= 400 && error.status() < 500;
    } catch (...) {
    }
    if (!refusal)
        co_return RegistrationOutcome::unknown;
    RegistrationOutcome outcome = RegistrationOutcome::unknown;
    QCoro::Task<VerifyResponse> checking = m_api.authenticate(identity.deviceID, identity.dkSig);
    try {
        co_await std::move(checking);
        outcome = RegistrationOutcome::accepted;
    } catch (const APIClient::APIError& error) {
        // As for a logout: a device whose login the server refuses is on no account.
        if (error.isUnauthorized())
            outcome = RegistrationOutcome::refused;
    } catch (...) {
    }
    co_return outcome;
}

QCoro::Task<bool> ChatSession::restore()
{
    QByteArray adk;
    try {
        adk = co_await m_keys.load(KeyStore::Account::adk);
    } catch (const KeyStoreError& error) {
        if (error.kind() == KeyStoreError::Kind::notFound)
            co_return false;
        throw;
    }

    QPointer<ChatSession> self(this);
    try {
        co_await openStore(LocalDatabaseKey::sqlcipherKeyHex(adk));
    } catch (const std::exception& error) {
        qCCritical(log::session).noquote() << QString::fromUtf8("ADK 存在但打不开本地库: %1").arg(QString::fromUtf8(error.what()));
        m_store.close();
        co_return false;
    }

    if (!self)
        co_return false;
    const std::optional<AccountRecord> account = m_store.loadAccount();
    if (!account)
        co_return false;

    const QList<std::uint32_t> index = co_await m_keys.loadPrekeyIndex(account->deviceID);
    const std::uint32_t current = index.isEmpty() ? 0 : index.last();

    std::optional<LocalIdentity> identity;
    try {
        identity = co_await LocalIdentity::load(m_keys, account->userID, account->deviceID, account->username, current,
                                                index);
    } catch (const KeyStoreError& error) {
        if (error.kind() == KeyStoreError::Kind::status) {
            qCCritical(log::session).noquote()
                << QString::fromUtf8("本地有账号记录但钥匙串拒绝访问: %1").arg(error.description());
            m_store.close();
            throw;
        }
        qCCritical(log::session).noquote() << QString::fromUtf8("本地有账号记录但取不到私钥: %1").arg(error.description());
        co_return false;
    } catch (const std::exception& error) {
        qCCritical(log::session).noquote()
            << QString::fromUtf8("本地有账号记录但取不到私钥: %1").arg(QString::fromUtf8(error.what()));
        co_return false;
    }

    QHash<std::uint32_t, crypto::X25519PrivateKey> retained;
    retained.insert(current, identity->spk);
    for (const std::uint32_t id : index) {
        if (id == current)
            continue;
        try {
            retained.insert(id, co_await m_keys.loadAgreementKey(KeyStore::Account::signedPrekey(account->deviceID, id)));
        } catch (...) {
            // A retained prekey that does not load is left out.
        }
    }
    m_identity = std::move(identity);
    m_retainedSPKKeys = std::move(retained);
    co_await LocalIdentity::migrateKeychainAccessibility(m_keys, account->deviceID);
    co_return true;
}

QCoro::Task<void> ChatSession::login()
{
    if (!m_identity)
        throw SessionError::notRegistered();
    const VerifyResponse response = co_await m_api.authenticate(m_identity->deviceID, m_identity->dkSig);
    qCInfo(log::session).noquote() << QString::fromUtf8("已登录，令牌有效期 %1 秒").arg(response.expiresIn);
    startDevicePlatformRepair();
    startPrekeyRotation();
}

} // namespace tessarin
