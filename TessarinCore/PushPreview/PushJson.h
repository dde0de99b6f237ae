#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// Strict JSON reading shared by the push envelope and the push-preview cache records: a key
// that is missing where required, or present with the wrong type, fails the whole record.
// Reads through JsonReader; these functions give its failures the push texts.
namespace tessarin::pushjson {

class DecodingError : public std::exception {
public:
    explicit DecodingError(QString description);
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

QJsonObject parseObject(const QByteArray& json);

QString requiredString(const QJsonObject& object, const QString& key);
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
// Standard Base64 with padding; any other character or a missing pad fails.
QByteArray requiredBytes(const QJsonObject& object, const QString& key);
std::optional<QByteArray> optionalBytes(const QJsonObject& object, const QString& key);
qint64 requiredInteger(const QJsonObject& object, const QString& key, qint64 minimum, qint64 maximum);
bool requiredBool(const QJsonObject& object, const QString& key);
QStringList requiredStringArray(const QJsonObject& object, const QString& key);
std::optional<QList<qint64>> optionalIntegerArray(const QJsonObject& object, const QString& key, qint64 minimum,
                                                  qint64 maximum);

} // namespace tessarin::pushjson
