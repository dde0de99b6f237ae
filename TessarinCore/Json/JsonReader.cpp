/*
 * Reads typed values out of a parsed JSON object and throws JsonDecodeError at the first one that
 * does not fit. The text is parsed once at the top; nested objects and array elements then get
 * readers of their own that carry their path, so an error deep inside still names the full
 * position. Required getters look the key up, check its type and convert. Optional ones test has()
 * first and then follow the same checks, so a present value of the wrong type still throws.
 */
#include "TessarinCore/Json/JsonReader.h"

#include "TessarinCore/Identifiers/Base64.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>
#include <limits>

namespace tessarin {

namespace {
using Reason = JsonDecodeError::Reason;

// Doubles hold every integer up to 2^53 exactly; Qt keeps larger integers as qint64.
constexpr double kExactDoubleLimit = 9007199254740992.0;

const char* typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return "null";
    case QJsonValue::Bool: return "a boolean";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "a string";
    case QJsonValue::Array: return "an array";
    case QJsonValue::Object: return "an object";
    case QJsonValue::Undefined: break;
    }
    return "undefined";
}

// Does not return, so callers can use the value right after their check. Null gets its own reason:
// {"a":null} read as a string reports nullValue with the text "a": expected a string, found null.
[[noreturn]] void wrongType(const QString& key, const QString& path, const QString& expected, const QJsonValue& value)
{
    throw JsonDecodeError(value.isNull() ? Reason::nullValue : Reason::wrongType,
                          QStringLiteral("\"%1\": expected %2, found %3").arg(path, expected, QLatin1String(typeName(value))),
                          key, path, expected);
}

[[noreturn]] void wrongType(const QString& key, const QString& path, const char* expected, const QJsonValue& value)
{
    wrongType(key, path, QLatin1String(expected), value);
}

// Goes by the form Qt stored: a qint64 comes back whole, even beyond 2^53, while a double is taken
// only when it has no fraction and its size is at most 2^53. So 3.0 gives 3, but 1.5 and 1e300
// give nothing.
std::optional<qint64> exactInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // The limit also keeps the number inside qint64, without which the cast below would be
    // undefined.
    if (std::trunc(number) != number || std::fabs(number) > kExactDoubleLimit)
        return std::nullopt;
    return static_cast<qint64>(number);
}

QString rangeText(qint64 minimum, qint64 maximum)
{
    return QStringLiteral("an integer from %1 to %2").arg(minimum).arg(maximum);
}

// `path()` gives the value's path, put together only when an error names it.
template <typename Path>
qint64 integerIn(const QJsonValue& value, const QString& key, const Path& path, qint64 minimum, qint64 maximum)
{
    // Both bounds are allowed values. An inexact number and one out of range give the same error,
    // whose detail states the range, such as "an integer from 0 to 5".
    const std::optional<qint64> number = exactInteger(value);
    if (!number || *number < minimum || *number > maximum)
        wrongType(key, path(), rangeText(minimum, maximum), value);
    return *number;
}

QString elementPath(const QString& arrayPath, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(arrayPath).arg(index);
}
} // namespace

JsonReader JsonReader::document(const QByteArray& json)
{
    return JsonReader(parseObject(json));
}

QJsonObject JsonReader::parseObject(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // The parser's message becomes the detail; there is no key or path to name yet.
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(Reason::notJson,
                              QStringLiteral("not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset),
                              {}, {}, error.errorString());
    if (!document.isObject())
        throw JsonDecodeError(Reason::notObject, QStringLiteral("expected a JSON object at the top level"));
    return document.object();
}

JsonReader::JsonReader(QJsonObject object, QString path) : m_object(std::move(object)), m_path(std::move(path)) {}

JsonReader::JsonReader(QJsonObject object, QString arrayPath, qsizetype index)
    : m_object(std::move(object)), m_path(std::move(arrayPath)), m_index(index)
{
}

// m_index is -1 for an ordinary reader and 0 or more for an array element, whose path is joined
// here: "devices" and 2 give "devices[2]".
QString JsonReader::path() const
{
    return m_index < 0 ? m_path : elementPath(m_path, m_index);
}

// At the top level the base is empty and the key stands alone, so no path begins with a dot.
// Further down, "devices[2]" and "cert" give "devices[2].cert".
QString JsonReader::pathOf(const QString& key) const
{
    const QString base = path();
    return base.isEmpty() ? key : base + QLatin1Char('.') + key;
}

bool JsonReader::has(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    return !value.isUndefined() && !value.isNull();
}

// Only absence is an error here. A null value passes through for the caller's type check to
// reject, which keeps missingKey and nullValue apart. `expected` ends up as the error's detail.
QJsonValue JsonReader::required(const QString& key, const char* expected) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined())
        throw JsonDecodeError(Reason::missingKey, QStringLiteral("missing key \"%1\"").arg(pathOf(key)), key, pathOf(key),
                              QLatin1String(expected));
    return value;
}

QString JsonReader::string(const QString& key) const
{
    const QJsonValue value = required(key, "a string");
    if (!value.isString())
        wrongType(key, pathOf(key), "a string", value);
    return value.toString();
}

std::optional<QString> JsonReader::optionalString(const QString& key) const
{
    if (!has(key))
        return std::nullopt;
    return string(key);
}

bool JsonReader::boolean(const QString& key) const
{
    const QJsonValue value = required(key, "a boolean");
    if (!value.isBool())
        wrongType(key, pathOf(key), "a boolean", value);
    return value.toBool();
}

qint64 JsonReader::int64(const QString& key) const
{
    const QJsonValue value = required(key, "a 64-bit integer");
    const std::optional<qint64> number = exactInteger(value);
    if (!number)
        wrongType(key, pathOf(key), "a 64-bit integer", value);
    return *number;
}

std::optional<qint64> JsonReader::optionalInt64(const QString& key) const
{
    if (!has(key))
        return std::nullopt;
    return int64(key);
}

quint32 JsonReader::uint32(const QString& key) const
{
    const QJsonValue value = required(key, "an unsigned 32-bit integer");
    const std::optional<qint64> number = exactInteger(value);
    // Negative numbers and those above 4294967295 fail here, so the cast below cannot wrap.
    if (!number || *number < 0 || *number > qint64(std::numeric_limits<quint32>::max()))
        wrongType(key, pathOf(key), "an unsigned 32-bit integer", value);
    return static_cast<quint32>(*number);
}

// Looks the key up itself instead of calling required(), so the range text is put together only
// when an error needs it.
qint64 JsonReader::integer(const QString& key, qint64 minimum, qint64 maximum) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined())
        throw JsonDecodeError(Reason::missingKey, QStringLiteral("missing key \"%1\"").arg(pathOf(key)), key, pathOf(key),
                              rangeText(minimum, maximum));
    return integerIn(value, key, [&] { return pathOf(key); }, minimum, maximum);
}

// string() reports a missing, null or mistyped key first, so notBase64 means that a string was
// found but did not decode.
QByteArray JsonReader::bytes(const QString& key) const
{
    const std::optional<QByteArray> decoded = base64::decodeStrict(string(key));
    if (!decoded)
        throw JsonDecodeError(Reason::notBase64, QStringLiteral("\"%1\": not valid base64").arg(pathOf(key)), key,
                              pathOf(key));
    return *decoded;
}

std::optional<QByteArray> JsonReader::optionalBytes(const QString& key) const
{
    if (!has(key))
        return std::nullopt;
    return bytes(key);
}

JsonReader JsonReader::object(const QString& key) const
{
    const QJsonValue value = required(key, "an object");
    if (!value.isObject())
        wrongType(key, pathOf(key), "an object", value);
    return JsonReader(value.toObject(), pathOf(key));
}

std::optional<JsonReader> JsonReader::optionalObject(const QString& key) const
{
    if (!has(key))
        return std::nullopt;
    return object(key);
}

QJsonArray JsonReader::array(const QString& key) const
{
    const QJsonValue value = required(key, "an array");
    if (!value.isArray())
        wrongType(key, pathOf(key), "an array", value);
    return value.toArray();
}

// One element of another type fails the whole list, and the error points at it: ["a", 1] under
// "tags" gives the path "tags[1]" and the key "tags".
QList<QString> JsonReader::stringArray(const QString& key) const
{
    const QJsonArray items = array(key);
    QList<QString> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        if (!item.isString())
            wrongType(key, elementPath(pathOf(key), i), "a string", item);
        out.append(item.toString());
    }
    return out;
}

// An empty array gives an empty list, which differs from the none of an absent or null key.
std::optional<QList<qint64>> JsonReader::optionalIntegerArray(const QString& key, qint64 minimum, qint64 maximum) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonArray items = array(key);
    QList<qint64> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        out.append(integerIn(items.at(i), key, [&] { return elementPath(pathOf(key), i); }, minimum, maximum));
    return out;
}

// objectArray() calls this for one element at a time, just before its callback, so a non-object at
// index 2 is reported after elements 0 and 1 have been read.
JsonReader JsonReader::elementObject(const QString& key, const QString& arrayPath, const QJsonArray& items,
                                     qsizetype index) const
{
    const QJsonValue item = items.at(index);
    if (!item.isObject())
        wrongType(key, elementPath(arrayPath, index), "an object", item);
    return JsonReader(item.toObject(), arrayPath, index);
}

} // namespace tessarin
