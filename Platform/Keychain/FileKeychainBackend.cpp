/*
 * Keeps the items in one JSON object on disk, read afresh for each call and written back whole
 * after a change, with nothing cached in between. An item's name joins service and account, and
 * its bytes are stored as Base64 text. File errors and unreadable content become failed results.
 * The coroutines contain no co_await, so the file work blocks the calling thread.
 */
#include "Platform/Keychain/FileKeychainBackend.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace tessarin {

namespace {

// Service and account cannot hold a line feed in any name the key store writes.
QString itemKey(const QString& service, const QString& account)
{
    // Without the separator, service "ab" with account "c" and service "a" with account "bc" would
    // share one key.
    return service + QLatin1Char('\n') + account;
}

KeychainResult failure(int status, const QString& message)
{
    return KeychainResult{status, message, {}};
}

} // namespace

FileKeychainBackend::FileKeychainBackend(QString filePath) : m_filePath(std::move(filePath)) {}

std::optional<QJsonObject> FileKeychainBackend::load(QString* error) const
{
    QFile file(m_filePath);
    // A file that does not exist yet counts as an empty store, so the first write can create it. A
    // file that exists but cannot be read gives nullopt instead, which stops write() from
    // replacing its items with a fresh object.
    if (!file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse failure leaves a null document, which is no object either; an empty file is
    // therefore an error and not an empty store.
    if (!document.isObject()) {
        *error = QStringLiteral("unreadable keychain file: ") + parseError.errorString();
        return std::nullopt;
    }
    return document.object();
}

bool FileKeychainBackend::save(const QJsonObject& items, QString* error) const
{
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // Set on the temporary file before any secret is written to it; commit() then renames that
    // file over the real one.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(items).toJson(QJsonDocument::Compact));
    // commit() also fails when an earlier write did, so the result of write() needs no check of
    // its own.
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QCoro::Task<KeychainResult> FileKeychainBackend::read(QString service, QString account)
{
    QString error;
    const std::optional<QJsonObject> items = load(&error);
    if (!items)
        co_return failure(KeychainResult::otherError, error);
    const QJsonValue value = items->value(itemKey(service, account));
    // A missing name yields an undefined value, which is not a string either, so it takes this
    // branch too.
    if (!value.isString())
        co_return failure(KeychainResult::itemNotFound, QStringLiteral("Entry not found"));
    co_return KeychainResult{KeychainResult::success, {}, QByteArray::fromBase64(value.toString().toLatin1())};
}

QCoro::Task<KeychainResult> FileKeychainBackend::write(QString service, QString account, QByteArray data,
                                                       KeychainAccessibility)
{
    QString error;
    std::optional<QJsonObject> items = load(&error);
    if (!items)
        co_return failure(KeychainResult::otherError, error);
    // JSON strings hold text, so arbitrary bytes go in as Base64: the bytes 01 02 03 become
    // "AQID".
    items->insert(itemKey(service, account), QString::fromLatin1(data.toBase64()));
    if (!save(*items, &error))
        co_return failure(KeychainResult::otherError, error);
    co_return KeychainResult{};
}

QCoro::Task<KeychainResult> FileKeychainBackend::remove(QString service, QString account)
{
    QString error;
    std::optional<QJsonObject> items = load(&error);
    if (!items)
        co_return failure(KeychainResult::otherError, error);
    // Checked first, so that removing an unknown item leaves the file untouched.
    if (!items->contains(itemKey(service, account)))
        co_return failure(KeychainResult::itemNotFound, QStringLiteral("Entry not found"));
    items->remove(itemKey(service, account));
    // When the save fails, the old file with the item in it stays in place.
    if (!save(*items, &error))
        co_return failure(KeychainResult::couldNotDelete, error);
    co_return KeychainResult{};
}

} // namespace tessarin
