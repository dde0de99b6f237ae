#include "tools/testserver/JsonReader.h"

#include "TessarinCore/Identifiers/Base64.h"

#include "tools/testserver/ApiError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace tessarin::testserver {

JsonReader::JsonReader(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ApiError::badRequest(QStringLiteral("body is not a JSON object"));
    m_object = document.object();
}

QJsonValue JsonReader::required(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        throw ApiError::badRequest(QStringLiteral("missing key %1").arg(key));
    return value;
}

bool JsonReader::has(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    return !value.isUndefined() && !value.isNull();
}

QString JsonReader::string(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isString())
        throw ApiError::badRequest(QStringLiteral("%1 is not a string").arg(key));
    return value.toString();
}

std::optional<QString> JsonReader::parseId(const QString& text)
{
    if (text.size() != 32)
        return std::nullopt;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    return text.toLower();
}

QString JsonReader::id(const QString& key) const
{
    const auto parsed = parseId(string(key));
    if (!parsed)
        throw ApiError::badRequest(QStringLiteral("%1 is not a 32-character hex identifier").arg(key));
    return *parsed;
}

QStringList JsonReader::ids(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        throw ApiError::badRequest(QStringLiteral("%1 is not an array").arg(key));
    QStringList result;
    for (const QJsonValue item : value.toArray()) {
        const auto parsed = item.isString() ? parseId(item.toString()) : std::nullopt;
        if (!parsed)
            throw ApiError::badRequest(QStringLiteral("%1 holds an invalid identifier").arg(key));
        result.append(*parsed);
    }
    return result;
}

QByteArray JsonReader::bytes(const QString& key, qsizetype length) const
{
    const auto decoded = base64::decodeStrict(string(key));
    if (!decoded)
        throw ApiError::badRequest(QStringLiteral("%1 is not valid base64").arg(key));
    if (length >= 0 && decoded->size() != length)
        throw ApiError::badRequest(QStringLiteral("%1 must hold %2 bytes").arg(key).arg(length));
    return *decoded;
}

qint64 JsonReader::integer(const QString& key, qint64 min, qint64 max) const
{
    const QJsonValue value = required(key);
    const double number = value.toDouble();
    const qint64 integer = value.toInteger(std::numeric_limits<qint64>::min());
    const bool integral = value.isDouble() && std::isfinite(number)
                          && (integer != std::numeric_limits<qint64>::min() || number == double(integer));
    if (!integral || integer < min || integer > max)
        throw ApiError::badRequest(QStringLiteral("%1 is not an integer in range").arg(key));
    return integer;
}

} // namespace tessarin::testserver
