/*
 * Keeps keys and other secrets as named items of a keychain backend under one service name. One
 * extra item, the index, holds a JSON list of the names, and deleteAll() works through it. Public
 * methods that touch the backend hold a turn from m_queue for their whole run; the typed key and
 * prekey index methods get theirs through the plain save and load methods. The item and index
 * helpers take no turn, as their callers already hold one.
 */
#include "TessarinCore/KeyStore/KeyStore.h"

#include "Platform/Logging/LogCategories.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <limits>

namespace tessarin {

namespace {

constexpr int maxDeletions = 1024;

// Nothing when the bytes are not a JSON array of names: an index read as empty would let
// deleteAll() leave every listed secret behind.
std::optional<QStringList> decodeNames(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        names.append(value.toString());
    }
    return names;
}

// Accepts whole numbers from 0 to 4294967295 and gives nothing if a single entry is anything else.
// The result is ascending whatever the stored order was.
std::optional<QList<std::uint32_t>> decodePrekeyIDs(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<std::uint32_t> ids;
    for (const QJsonValue& value : document.array()) {
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        // The range is tested first because converting an out-of-range double is undefined. The
        // round trip then catches fractions: 7.5 becomes 7, which differs.
        if (number < 0 || number > double(std::numeric_limits<std::uint32_t>::max())
            || number != double(std::uint32_t(number)))
            return std::nullopt;
        ids.append(std::uint32_t(number));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The items of an account whose names do not depend on a device. Kept out of the coroutines:
// GCC 12 mishandles initializer lists inside them.
QStringList fixedAccounts()
{
    return {KeyStoreAccount::identitySig, KeyStoreAccount::identityDh, KeyStoreAccount::adk,
            KeyStoreAccount::previousOwner};
}

} // namespace

// With TESSARIN_INSTANCE set to "b" the name ends in ".b", so different instances use different
// service names.
QString KeyStore::defaultService()
{
    const QString instance = qEnvironmentVariable("TESSARIN_INSTANCE");
    const QString base = QStringLiteral("com.vemlo.tessarin.keys");
    return instance.isEmpty() ? base : base + QLatin1Char('.') + instance;
}

KeyStore::KeyStore(std::shared_ptr<KeychainBackend> backend, QString service, QObject* parent)
    : QObject(parent), m_backend(std::move(backend)), m_service(std::move(service)), m_queue(this)
{
}

// The index lists every name the store may have written; a name listed without an item is
// harmless, so the index is extended before an item is written and trimmed after one is gone.
QCoro::Task<QStringList> KeyStore::readIndex(const QString& accountForErrors)
{
    const KeychainResult result = co_await m_backend->read(m_service, indexAccount);
    // A missing index is the normal state before the first save and after deleteAll(). An
    // unreadable one throws instead, so saveItem() cannot replace it with a list that has lost
    // names.
    if (result.notFound())
        co_return QStringList{};
    if (!result.ok())
        throw KeyStoreError::status(result.status, accountForErrors, result.message);
    std::optional<QStringList> names = decodeNames(result.data);
    if (!names)
        throw KeyStoreError::status(KeyStoreError::unreadableIndexStatus, accountForErrors,
                                    QString::fromUtf8("钥匙串索引无法解读"));
    co_return *names;
}

QCoro::Task<KeychainResult> KeyStore::writeIndex(const QStringList& names)
{
    co_return co_await m_backend->write(m_service, indexAccount,
                                        QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact),
                                        Accessibility::afterFirstUnlock);
}

// The caller must hold a turn: the index is read, changed and written back across several awaits,
// and another call in between could undo the change.
QCoro::Task<void> KeyStore::saveItem(const QByteArray& data, const QString& account, Accessibility accessibility)
{
    QStringList names = co_await readIndex(account);
    if (!names.contains(account)) {
        names.append(account);
        // A name that cannot be listed stops the save before the item is written, since
        // deleteAll() could miss an unlisted item.
        const KeychainResult indexed = co_await writeIndex(names);
        if (!indexed.ok())
            throw KeyStoreError::status(indexed.status, account, indexed.message);
    }
    co_await m_backend->remove(m_service, account);
    const KeychainResult written = co_await m_backend->write(m_service, account, data, accessibility);
    if (!written.ok())
        throw KeyStoreError::status(written.status, account, written.message);
}

QCoro::Task<QByteArray> KeyStore::loadItem(const QString& account)
{
    const KeychainResult result = co_await m_backend->read(m_service, account);
    if (result.notFound())
        throw KeyStoreError::notFound(account);
    if (!result.ok())
        throw KeyStoreError::status(result.status, account, result.message);
    co_return result.data;
}

QCoro::Task<bool> KeyStore::removeItem(const QString& account)
{
    const KeychainResult result = co_await m_backend->remove(m_service, account);
    if (result.ok()) {
        try {
            QStringList names = co_await readIndex(account);
            if (names.removeAll(account) > 0)
                co_await writeIndex(names);
        } catch (const KeyStoreError& error) {
            // The item is gone; a stale name in the index only costs deleteAll one extra attempt.
            qCWarning(log::keystore) << "key store index not trimmed:" << error.code();
        }
    }
    // Reports on the item alone: a failure to trim the index does not turn true into false.
    co_return result.ok();
}

// The parameters are taken by value so that they live in the coroutine frame; a reference could
// dangle once the coroutine has suspended.
QCoro::Task<void> KeyStore::save(QByteArray data, QString account, Accessibility accessibility)
{
    auto turn = co_await m_queue.next();
    co_await saveItem(data, account, accessibility);
}

// Copies first and removes last, so a failed load leaves the old item in place, and so does a
// failed save. One turn spans all three steps, which is why the item helpers are called and not
// save() and load().
QCoro::Task<void> KeyStore::rename(QString from, QString to, Accessibility accessibility)
{
    auto turn = co_await m_queue.next();
    const QByteArray data = co_await loadItem(from);
    co_await saveItem(data, to, accessibility);
    co_await removeItem(from);
}

// Writes the same bytes back with another accessibility. A missing item gives false, other
// failures throw. The index needs no change because the name stays the same.
QCoro::Task<bool> KeyStore::update(QString account, Accessibility accessibility)
{
    auto turn = co_await m_queue.next();
    const KeychainResult current = co_await m_backend->read(m_service, account);
    if (current.notFound())
        co_return false;
    if (!current.ok())
        throw KeyStoreError::status(current.status, account, current.message);
    const KeychainResult written = co_await m_backend->write(m_service, account, current.data, accessibility);
    if (!written.ok())
        throw KeyStoreError::status(written.status, account, written.message);
    co_return true;
}

QCoro::Task<QByteArray> KeyStore::load(QString account)
{
    auto turn = co_await m_queue.next();
    co_return co_await loadItem(account);
}

// Gives nothing for a failed read as well as for a missing item; load() tells the two apart.
QCoro::Task<std::optional<QByteArray>> KeyStore::loadIfPresent(QString account)
{
    auto turn = co_await m_queue.next();
    const KeychainResult result = co_await m_backend->read(m_service, account);
    if (!result.ok())
        co_return std::nullopt;
    co_return result.data;
}

QCoro::Task<bool> KeyStore::remove(QString account)
{
    auto turn = co_await m_queue.next();
    co_return co_await removeItem(account);
}

QCoro::Task<bool> KeyStore::exists(QString account)
{
    auto turn = co_await m_queue.next();
    co_return (co_await m_backend->read(m_service, account)).ok();
}

QCoro::Task<void> KeyStore::saveSigningKey(crypto::Ed25519PrivateKey key, QString account, Accessibility accessibility)
{
    co_await save(key.raw(), account, accessibility);
}

QCoro::Task<crypto::Ed25519PrivateKey> KeyStore::loadSigningKey(QString account)
{
    const QByteArray raw = co_await load(account);
    // An item of another length is reported with the expected and actual sizes before it reaches
    // fromRaw().
    if (raw.size() != crypto::Ed25519PrivateKey::size)
        throw KeyStoreError::unexpectedLength(crypto::Ed25519PrivateKey::size, raw.size());
    co_return crypto::Ed25519PrivateKey::fromRaw(raw);
}

QCoro::Task<void> KeyStore::saveAgreementKey(crypto::X25519PrivateKey key, QString account, Accessibility accessibility)
{
    co_await save(key.raw(), account, accessibility);
}

QCoro::Task<crypto::X25519PrivateKey> KeyStore::loadAgreementKey(QString account)
{
    const QByteArray raw = co_await load(account);
    if (raw.size() != crypto::X25519PrivateKey::size)
        throw KeyStoreError::unexpectedLength(crypto::X25519PrivateKey::size, raw.size());
    co_return crypto::X25519PrivateKey::fromRaw(raw);
}

QCoro::Task<void> KeyStore::saveSymmetricKey(crypto::SymmetricKey key, QString account, Accessibility accessibility)
{
    co_await save(key.bytes(), account, accessibility);
}

QCoro::Task<crypto::SymmetricKey> KeyStore::loadSymmetricKey(QString account)
{
    co_return crypto::SymmetricKey(co_await load(account));
}

// A missing, unreadable or malformed list reads as empty, so an empty answer does not prove that
// no prekeys are stored.
QCoro::Task<QList<std::uint32_t>> KeyStore::loadPrekeyIndex(DeviceID device)
{
    const std::optional<QByteArray> data = co_await loadIfPresent(Account::prekeyIndex(device));
    if (!data)
        co_return QList<std::uint32_t>{};
    co_return decodePrekeyIDs(*data).value_or(QList<std::uint32_t>{});
}

QCoro::Task<void> KeyStore::savePrekeyIndex(QList<std::uint32_t> ids, DeviceID device)
{
    // Sorting makes the stored bytes independent of the caller's order: 9 and 3 are stored as
    // [3,9].
    std::sort(ids.begin(), ids.end());
    QJsonArray array;
    for (std::uint32_t id : ids)
        array.append(qint64(id));
    co_await save(QJsonDocument(array).toJson(QJsonDocument::Compact), Account::prekeyIndex(device),
                  Accessibility::afterFirstUnlock);
}

// The index goes last, so the list survives until the items on it are gone. After a failure the
// call can be repeated, as the names still to be removed are in the index.
QCoro::Task<void> KeyStore::deleteAll()
{
    auto turn = co_await m_queue.next();
    // The account's own items go even when the index cannot be read.
    const QStringList fixed = fixedAccounts();
    for (const QString& account : fixed) {
        const KeychainResult result = co_await m_backend->remove(m_service, account);
        if (!result.ok() && !result.notFound())
            throw KeyStoreError::status(result.status, QStringLiteral("*"), result.message);
    }
    QStringList names = co_await readIndex(QStringLiteral("*"));
    int deletions = 0;
    while (!names.isEmpty()) {
        // The shortened list is stored before the error, so the next call goes on from there: of
        // 1500 names the first call removes 1024 and leaves 476 listed.
        if (deletions == maxDeletions) {
            co_await writeIndex(names);
            throw KeyStoreError::status(KeyStoreError::deleteLimitStatus, QStringLiteral("*（删除次数超过上限）"));
        }
        const KeychainResult result = co_await m_backend->remove(m_service, names.first());
        ++deletions;
        if (!result.ok() && !result.notFound()) {
            co_await writeIndex(names);
            throw KeyStoreError::status(result.status, QStringLiteral("*"), result.message);
        }
        // Dropped only once its item is gone, so a list stored on the error path still holds the
        // name that failed.
        names.removeFirst();
    }
    const KeychainResult index = co_await m_backend->remove(m_service, indexAccount);
    if (!index.ok() && !index.notFound())
        throw KeyStoreError::status(index.status, QStringLiteral("*"), index.message);
}

// One turn covers the whole batch. An id whose item cannot be removed does not stop the loop. The
// stored list of prekey ids is not changed here; that is up to savePrekeyIndex().
QCoro::Task<void> KeyStore::deletePrekeys(QList<std::uint32_t> ids, DeviceID device)
{
    auto turn = co_await m_queue.next();
    for (std::uint32_t id : ids)
        co_await removeItem(Account::signedPrekey(device, id));
}

} // namespace tessarin
