#include "TessarinCore/PushPreview/PushJson.h"

#include "TessarinCore/Identifiers/Base64.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace tessarin::pushjson {

DecodingError::DecodingError(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

namespace {
QJsonValue present(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        throw DecodingError(QStringLiteral("missing key \"%1\"").arg(key));
    return value;
}

[[noreturn]] void wrongType(const QString& key)
{
    throw DecodingError(QStringLiteral("key \"%1\" has the wrong type").arg(key));
}

qint64 integerValue(const QJsonValue& value, const QString& key, qint64 minimum, qint64 maximum)
{
    if (!value.isDouble())
        wrongType(key);
    const double number = value.toDouble();
    if (number != std::floor(number) || number < static_cast<double>(minimum) || number > static_cast<double>(maximum))
        wrongType(key);
    return static_cast<qint64>(number);
}
} // namespace

QJsonObject parseObject(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(error.errorString());
    if (!document.isObject())
        throw DecodingError(QStringLiteral("not a JSON object"));
    return document.object();
}

QString requiredString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isString())
        wrongType(key);
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    if (!object.contains(key) || object.value(key).isNull())
        return std::nullopt;
    return requiredString(object, key);
}

QByteArray requiredBytes(const QJsonObject& object, const QString& key)
{
    const auto decoded = base64::decodeStrict(requiredString(object, key));
    if (!decoded)
        throw DecodingError(QStringLiteral("key \"%1\" is not Base64").arg(key));
    return *decoded;
}

std::optional<QByteArray> optionalBytes(const QJsonObject& object, const QString& key)
{
    if (!object.contains(key) || object.value(key).isNull())
        return std::nullopt;
    return requiredBytes(object, key);
}

qint64 requiredInteger(const QJsonObject& object, const QString& key, qint64 minimum, qint64 maximum)
{
    return integerValue(present(object, key), key, minimum, maximum);
}

bool requiredBool(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isBool())
        wrongType(key);
    return value.toBool();
}

QStringList requiredStringArray(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isArray())
        wrongType(key);
    QStringList out;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            wrongType(key);
        out.append(element.toString());
    }
    return out;
}

std::optional<QList<qint64>> optionalIntegerArray(const QJsonObject& object, const QString& key, qint64 minimum,
                                                  qint64 maximum)
{
    if (!object.contains(key) || object.value(key).isNull())
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        wrongType(key);
    QList<qint64> out;
    for (const QJsonValue& element : value.toArray())
        out.append(integerValue(element, key, minimum, maximum));
    return out;
}

} // namespace tessarin::pushjson
