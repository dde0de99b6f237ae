/*
 * Looks up one member of a JSON object and turns it into a string or a 64-bit integer. The
 * optional readers first test for an undefined or null value and then hand over to the required
 * ones, so both forms apply the same type check and throw the same FieldError, whose text ends
 * with the key.
 */
#include "TessarinStorage/Social/JsonFields.h"

#include <QJsonValue>

#include <utility>

namespace tessarin::jsonfields {

namespace {
QJsonValue member(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)); }

[[noreturn]] void fail(const char* what, const char* key)
{
    throw FieldError(QString::fromLatin1(what) + QLatin1String(key));
}
} // namespace

FieldError::FieldError(QString description) : m_description(std::move(description)), m_utf8(m_description.toUtf8()) {}

bool isAbsent(const QJsonObject& object, const char* key)
{
    const QJsonValue value = member(object, key);
    return value.isUndefined() || value.isNull();
}

QString requiredString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = member(object, key);
    if (!value.isString())
        fail("missing or not a string: ", key);
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, const char* key)
{
    if (isAbsent(object, key))
        return std::nullopt;
    return requiredString(object, key);
}

qint64 requiredInteger(const QJsonObject& object, const char* key)
{
    // Asking twice with different defaults exposes a fallback: 1.5 answers 0 and then 1, which
    // differ, while a stored 0 answers 0 both times.
    const QJsonValue value = member(object, key);
    // toInteger answers its default for anything that is not a whole number within 64 bits.
    if (!value.isDouble() || value.toInteger(0) != value.toInteger(1))
        fail("missing or not a 64-bit integer: ", key);
    return value.toInteger();
}

std::optional<qint64> optionalInteger(const QJsonObject& object, const char* key)
{
    if (isAbsent(object, key))
        return std::nullopt;
    return requiredInteger(object, key);
}

} // namespace tessarin::jsonfields
