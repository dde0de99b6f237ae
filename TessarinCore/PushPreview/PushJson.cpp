/*
 * Turns single JSON keys and whole JSON texts into typed values for the push code, with one
 * exception type for every reader complaint. A getter passes a small lambda to reading(), which
 * builds a JsonReader over the object, runs the lambda and translates a JsonDecodeError into a
 * DecodingError. parseObject() does the same translation on its own, as it starts from bytes and
 * has no object yet. No state is kept between calls.
 */
#include "TessarinCore/PushPreview/PushJson.h"

#include "TessarinCore/Json/JsonReader.h"

namespace tessarin::pushjson {

// The UTF-8 copy is a member because what() hands out a pointer into it. It is built from
// m_description, not from the moved-from parameter, so m_description must stay declared first.
DecodingError::DecodingError(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

namespace {
using Reason = JsonDecodeError::Reason;

// The one place where the reader's complaints become push decoding errors.
DecodingError decodingError(const JsonDecodeError& error)
{
    switch (error.reason()) {
    case Reason::notJson:
        return DecodingError(error.detail());
    case Reason::notObject:
        return DecodingError(QStringLiteral("not a JSON object"));
    case Reason::missingKey:
    // An explicit null where a value is needed is reported just like an absent key.
    case Reason::nullValue:
        return DecodingError(QStringLiteral("missing key \"%1\"").arg(error.key()));
    case Reason::notBase64:
        return DecodingError(QStringLiteral("key \"%1\" is not Base64").arg(error.key()));
    case Reason::wrongType:
        // Leaves the switch for the text below it, which also serves a reason without a case here.
        break;
    }
    return DecodingError(QStringLiteral("key \"%1\" has the wrong type").arg(error.key()));
}

// The return type follows the lambda, so one helper serves plain and optional results alike.
template <typename Read>
auto reading(const QJsonObject& object, Read read)
{
    try {
        return read(JsonReader(object));
    } catch (const JsonDecodeError& error) {
        throw decodingError(error);
    }
}
} // namespace

QJsonObject parseObject(const QByteArray& json)
{
    try {
        return JsonReader::parseObject(json);
    } catch (const JsonDecodeError& error) {
        throw decodingError(error);
    }
}

QString requiredString(const QJsonObject& object, const QString& key)
{
    return reading(object, [&](const JsonReader& json) { return json.string(key); });
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    return reading(object, [&](const JsonReader& json) { return json.optionalString(key); });
}

QByteArray requiredBytes(const QJsonObject& object, const QString& key)
{
    return reading(object, [&](const JsonReader& json) { return json.bytes(key); });
}

std::optional<QByteArray> optionalBytes(const QJsonObject& object, const QString& key)
{
    return reading(object, [&](const JsonReader& json) { return json.optionalBytes(key); });
}

qint64 requiredInteger(const QJsonObject& object, const QString& key, qint64 minimum, qint64 maximum)
{
    return reading(object, [&](const JsonReader& json) { return json.integer(key, minimum, maximum); });
}

bool requiredBool(const QJsonObject& object, const QString& key)
{
    return reading(object, [&](const JsonReader& json) { return json.boolean(key); });
}

QStringList requiredStringArray(const QJsonObject& object, const QString& key)
{
    return reading(object, [&](const JsonReader& json) { return json.stringArray(key); });
}

std::optional<QList<qint64>> optionalIntegerArray(const QJsonObject& object, const QString& key, qint64 minimum,
                                                  qint64 maximum)
{
    return reading(object, [&](const JsonReader& json) { return json.optionalIntegerArray(key, minimum, maximum); });
}

} // namespace tessarin::pushjson
