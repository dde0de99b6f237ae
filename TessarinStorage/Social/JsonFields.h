#pragma once

// Strict readers of JSON object members: a missing or null key is absent, a present key of the
// wrong type or range fails.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>

namespace tessarin::jsonfields {

// A member is missing, null where required, or of the wrong type or range.
class FieldError : public std::exception {
public:
    explicit FieldError(QString description);
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

bool isAbsent(const QJsonObject& object, const char* key);
QString requiredString(const QJsonObject& object, const char* key);
std::optional<QString> optionalString(const QJsonObject& object, const char* key);
// A whole number within 64 bits.
qint64 requiredInteger(const QJsonObject& object, const char* key);
std::optional<qint64> optionalInteger(const QJsonObject& object, const char* key);

} // namespace tessarin::jsonfields
