#pragma once

// Shared JSON helpers of the message payload records. The payload is written by other clients
// too, so the writer fixes the byte form: compact, keys in ascending order at every level, UTF-8
// text, and "/" escaped as "\/". The readers are strict: a key that is present with the wrong
// JSON type or outside its integer width fails the whole record; null reads as absent.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <limits>
#include <optional>

namespace tessarin::payloadjson {

// Compact JSON with sorted keys and escaped slashes.
QByteArray write(const QJsonObject& object);

// Parses the top level, which must be an object.
QJsonObject parseObject(const QByteArray& bytes);

// Thrown for malformed JSON and for missing or ill-typed keys.
class MalformedError : public std::exception {
public:
    explicit MalformedError(QString description);
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// Readers: the optional ones treat an absent key and null alike.
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
QString requiredString(const QJsonObject& object, const QString& key);
std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key,
                                      qint64 minimum = std::numeric_limits<qint64>::min(),
                                      qint64 maximum = std::numeric_limits<qint64>::max());
qint64 requiredInteger(const QJsonObject& object, const QString& key);
std::optional<bool> optionalBool(const QJsonObject& object, const QString& key);
std::optional<QStringList> optionalStringList(const QJsonObject& object, const QString& key);
std::optional<QJsonObject> optionalObject(const QJsonObject& object, const QString& key);
std::optional<QJsonArray> optionalArray(const QJsonObject& object, const QString& key);
// An element of an array that must be an object.
QJsonObject objectElement(const QJsonValue& value, const QString& key);

// Writers of optional fields: an absent value writes no key at all.
void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<qint64>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<bool>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<QStringList>& value);

} // namespace tessarin::payloadjson
