/*
 * Keeps users, devices, bearer tokens and login nonces in hash tables, with a second index from
 * username to user id. A user record holds only an ordered list of device ids; the devices sit in
 * their own table and are joined through devicesOf. Changes to devices, certificates or prekeys
 * update the tables first and then call moveDirectory, which hashes what the tables hold at that
 * moment. save and load carry users, devices and tokens through JSON, while nonces are left out
 * and so do not survive a restart.
 */
#include "tools/testserver/AccountStore.h"

#include "tools/testserver/Request.h"
#include "tools/testserver/WireBytes.h"

#include "Platform/Crypto/SecureRandom.h"
#include "Platform/Crypto/Sha256.h"

#include <QJsonArray>

namespace tessarin::testserver {

namespace {

// Tokens are kept only as digests, so the saved state holds no usable credential.
QString tokenKey(const QString& token)
{
    // Storing, looking up and dropping a token all go through this key, so a change here makes the
    // tokens in an already saved state unusable.
    return b64(crypto::Sha256::hash(token.toUtf8()));
}

QJsonObject prekeyToJson(const AccountStore::Prekey& prekey)
{
    return {{QStringLiteral("id"), qint64(prekey.id)},
            {QStringLiteral("pub"), b64(prekey.pub)},
            {QStringLiteral("sig"), b64(prekey.sig)},
            {QStringLiteral("expiresAt"), prekey.expiresAt}};
}

AccountStore::Prekey prekeyFromJson(const QJsonObject& object)
{
    return {quint32(object.value(QStringLiteral("id")).toInteger()), unb64(object.value(QStringLiteral("pub"))),
            unb64(object.value(QStringLiteral("sig"))), object.value(QStringLiteral("expiresAt")).toInteger()};
}

} // namespace

// The pointer leads into the hash table itself, so use it before the next insert or removal, which
// may move the entries. An unknown id gives null.
const AccountStore::User* AccountStore::user(const QString& userId) const
{
    const auto it = m_users.constFind(userId);
    return it == m_users.cend() ? nullptr : &*it;
}

const AccountStore::User* AccountStore::userByName(const QString& username) const
{
    const auto it = m_userIdByName.constFind(username);
    return it == m_userIdByName.cend() ? nullptr : user(*it);
}

const AccountStore::Device* AccountStore::device(const QString& deviceId) const
{
    const auto it = m_devices.constFind(deviceId);
    return it == m_devices.cend() ? nullptr : &*it;
}

// The result follows the order of the user's deviceIds, not the arbitrary order of the hash table,
// and moveDirectory relies on that for a repeatable head. An unknown user gives an empty list.
QList<const AccountStore::Device*> AccountStore::devicesOf(const QString& userId, bool includeRevoked) const
{
    QList<const Device*> result;
    if (const User* owner = user(userId)) {
        for (const QString& deviceId : owner->deviceIds) {
            const Device* entry = device(deviceId);
            if (entry && (includeRevoked || !entry->revoked))
                result.append(entry);
        }
    }
    return result;
}

void AccountStore::addUser(User user, Device firstDevice)
{
    // The id is copied out because user is handed over with std::move before moveDirectory needs
    // the id.
    const QString userId = user.userId;
    user.deviceIds = {firstDevice.deviceId};
    m_userIdByName.insert(user.username, userId);
    m_users.insert(userId, std::move(user));
    m_devices.insert(firstDevice.deviceId, std::move(firstDevice));
    // This has to follow both inserts, since moveDirectory reads the user from one table and the
    // device from the other. A user passed in with dirVersion 0 ends up at version 1.
    moveDirectory(userId);
}

// The account must already exist: indexing m_users with an unknown id would create an empty user
// record.
void AccountStore::addDevice(Device device)
{
    const QString userId = device.userId;
    m_users[userId].deviceIds.append(device.deviceId);
    m_devices.insert(device.deviceId, std::move(device));
    moveDirectory(userId);
}

// The device stays in the table and in the user's list with its flag set, so it can still be
// listed on request. An unknown or already revoked device returns early, which keeps a repeated
// call from raising the directory version.
void AccountStore::revokeDevice(const QString& deviceId)
{
    auto it = m_devices.find(deviceId);
    if (it == m_devices.end() || it->revoked)
        return;
    it->revoked = true;
    dropTokensOf(deviceId);
    moveDirectory(it->userId);
}

// The current prekey moves to the front of the earlier ones before it is overwritten. With 4
// current and 3, 2, 1 behind it, putting in 5 leaves 4, 3, 2 behind it and drops 1. The device
// must exist, as indexing would otherwise create it.
void AccountStore::replacePrekey(const QString& deviceId, const Prekey& prekey)
{
    Device& entry = m_devices[deviceId];
    entry.previousPrekeys.prepend(entry.prekey);
    while (entry.previousPrekeys.size() > keptPreviousPrekeys)
        entry.previousPrekeys.removeLast();
    entry.prekey = prekey;
    moveDirectory(entry.userId);
}

void AccountStore::replaceCertificate(const QString& deviceId, int platform, const QByteArray& cert)
{
    Device& entry = m_devices[deviceId];
    entry.platform = platform;
    entry.cert = cert;
    moveDirectory(entry.userId);
}

// The last-seen time is not part of the directory head, so this is the one device change that
// leaves the version alone.
void AccountStore::touch(const QString& deviceId, qint64 now)
{
    auto it = m_devices.find(deviceId);
    if (it != m_devices.end())
        it->lastSeenAt = now;
}

// The head is a SHA-256 over the user id, the new version and, for each device not revoked, its
// id, certificate and current prekey. Field order and integer widths are part of the result:
// whoever recomputes the head must feed the same bytes in the same order.
void AccountStore::moveDirectory(const QString& userId)
{
    User& owner = m_users[userId];
    // Raised before hashing, so the new version goes into the head and the hashed input changes
    // even when the device list does not.
    owner.dirVersion += 1;
    crypto::Sha256 head;
    head.update(QByteArray::fromHex(userId.toLatin1()));
    head.update(bigEndian64(owner.dirVersion));
    for (const Device* entry : devicesOf(userId, false)) {
        head.update(QByteArray::fromHex(entry->deviceId.toLatin1()));
        head.update(entry->cert);
        head.update(bigEndian32(entry->prekey.id));
        head.update(entry->prekey.pub);
        head.update(entry->prekey.sig);
        head.update(bigEndian64(entry->prekey.expiresAt));
    }
    owner.dirHead = head.finalize();
}

// 32 random bytes become 43 URL-safe characters without padding. The plain token exists only in
// the return value, so it cannot be read back from the store later.
QString AccountStore::issueToken(const QString& userId, const QString& deviceId, qint64 expiresAt)
{
    const QString token = QString::fromLatin1(
        crypto::randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_tokens.insert(tokenKey(token), {userId, deviceId, expiresAt});
    return token;
}

std::optional<Caller> AccountStore::callerForToken(const QString& token, qint64 now) const
{
    // A token is already refused in its expiry second: with expiresAt 1000 it works at 999 and
    // fails at 1000.
    const auto it = m_tokens.constFind(tokenKey(token));
    if (it == m_tokens.cend() || it->expiresAt <= now)
        return std::nullopt;
    return Caller{it->userId, it->deviceId, token};
}

void AccountStore::dropToken(const QString& token)
{
    m_tokens.remove(tokenKey(token));
}

void AccountStore::dropTokensOf(const QString& deviceId)
{
    // Tokens are not indexed by device, so this walks the whole table.
    m_tokens.removeIf([&](const auto& entry) { return entry.value().deviceId == deviceId; });
}

QString AccountStore::issueNonce(qint64 expiresAt)
{
    const QString nonce = b64(crypto::randomBytes(32));
    m_nonces.insert(nonce, expiresAt);
    return nonce;
}

bool AccountStore::takeNonce(const QString& nonce, qint64 now)
{
    // Unlike a token, a nonce still counts at the exact moment of expiry: with expiresAt 1000 it
    // is accepted at 1000 and gone at 1001.
    m_nonces.removeIf([now](const auto& entry) { return entry.value() < now; });
    // Removal is both the check and the use, so a second call with the same nonce returns false.
    return m_nonces.remove(nonce) > 0;
}

QJsonObject AccountStore::save() const
{
    QJsonArray users;
    for (const User& entry : m_users) {
        users.append(QJsonObject{{QStringLiteral("userId"), entry.userId},
                                 {QStringLiteral("username"), entry.username},
                                 {QStringLiteral("ikSigPub"), b64(entry.ikSigPub)},
                                 {QStringLiteral("ikDhPub"), b64(entry.ikDhPub)},
                                 {QStringLiteral("deviceIds"), QJsonArray::fromStringList(entry.deviceIds)},
                                 {QStringLiteral("dirVersion"), entry.dirVersion},
                                 {QStringLiteral("dirHead"), b64(entry.dirHead)}});
    }
    QJsonArray devices;
    for (const Device& entry : m_devices) {
        QJsonArray previous;
        for (const Prekey& prekey : entry.previousPrekeys)
            previous.append(prekeyToJson(prekey));
        devices.append(QJsonObject{{QStringLiteral("deviceId"), entry.deviceId},
                                   {QStringLiteral("userId"), entry.userId},
                                   {QStringLiteral("platform"), entry.platform},
                                   {QStringLiteral("cert"), b64(entry.cert)},
                                   {QStringLiteral("dkSigPub"), b64(entry.dkSigPub)},
                                   {QStringLiteral("prekey"), prekeyToJson(entry.prekey)},
                                   {QStringLiteral("previousPrekeys"), previous},
                                   {QStringLiteral("createdAt"), entry.createdAt},
                                   {QStringLiteral("lastSeenAt"), entry.lastSeenAt},
                                   {QStringLiteral("revoked"), entry.revoked}});
    }
    QJsonObject tokens;
    // Each token is saved under its digest as an array of user id, device id and expiry; load
    // reads them back by position.
    for (auto it = m_tokens.cbegin(); it != m_tokens.cend(); ++it)
        tokens.insert(it.key(), QJsonArray{it->userId, it->deviceId, it->expiresAt});
    return {{QStringLiteral("users"), users}, {QStringLiteral("devices"), devices}, {QStringLiteral("tokens"), tokens}};
}

// Entries are added to whatever the store already holds, replacing those with the same key.
// Version and head are taken as saved rather than rebuilt through moveDirectory, so a restart does
// not move any directory on.
void AccountStore::load(const QJsonObject& state)
{
    for (const QJsonValue value : state.value(QStringLiteral("users")).toArray()) {
        const QJsonObject object = value.toObject();
        User entry;
        entry.userId = object.value(QStringLiteral("userId")).toString();
        entry.username = object.value(QStringLiteral("username")).toString();
        entry.ikSigPub = unb64(object.value(QStringLiteral("ikSigPub")));
        entry.ikDhPub = unb64(object.value(QStringLiteral("ikDhPub")));
        for (const QJsonValue id : object.value(QStringLiteral("deviceIds")).toArray())
            entry.deviceIds.append(id.toString());
        entry.dirVersion = object.value(QStringLiteral("dirVersion")).toInteger();
        entry.dirHead = unb64(object.value(QStringLiteral("dirHead")));
        // The name index is not part of the saved state and is rebuilt here from the user records.
        m_userIdByName.insert(entry.username, entry.userId);
        m_users.insert(entry.userId, entry);
    }
    for (const QJsonValue value : state.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject object = value.toObject();
        Device entry;
        entry.deviceId = object.value(QStringLiteral("deviceId")).toString();
        entry.userId = object.value(QStringLiteral("userId")).toString();
        entry.platform = object.value(QStringLiteral("platform")).toInt();
        entry.cert = unb64(object.value(QStringLiteral("cert")));
        entry.dkSigPub = unb64(object.value(QStringLiteral("dkSigPub")));
        entry.prekey = prekeyFromJson(object.value(QStringLiteral("prekey")).toObject());
        for (const QJsonValue prekey : object.value(QStringLiteral("previousPrekeys")).toArray())
            entry.previousPrekeys.append(prekeyFromJson(prekey.toObject()));
        entry.createdAt = object.value(QStringLiteral("createdAt")).toInteger();
        entry.lastSeenAt = object.value(QStringLiteral("lastSeenAt")).toInteger();
        entry.revoked = object.value(QStringLiteral("revoked")).toBool();
        m_devices.insert(entry.deviceId, entry);
    }
    const QJsonObject tokens = state.value(QStringLiteral("tokens")).toObject();
    for (auto it = tokens.constBegin(); it != tokens.constEnd(); ++it) {
        const QJsonArray owner = it.value().toArray();
        m_tokens.insert(it.key(), {owner.at(0).toString(), owner.at(1).toString(), owner.at(2).toInteger()});
    }
}

} // namespace tessarin::testserver
