/*
 * Parses a JSON document and hands out its values by key and type, throwing JsonDecodeError
 * instead of substituting defaults. document() makes the root reader with an empty path; object()
 * and elementObject() make child readers with a longer one, so an error deep inside names its
 * place, as in `ops[2].epoch`. Required getters fetch through required() and then check the type,
 * while optional ones ask has() first. Reading changes nothing in the reader, so keys can be read
 * in any order.
 */
#include "TessarinKit/API/JsonReader.h"

#include "TessarinCore/Identifiers/Base64.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>

namespace tessarin {

namespace {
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
    // Leaves the switch for the return below, which also serves a type without a case.
    case QJsonValue::Undefined: break;
    }
    return "undefined";
}

[[noreturn]] void wrongType(const QString& path, const char* expected, const QJsonValue& value)
{
    // All three go into one arg() call, so a key containing `%2` is not taken for a placeholder.
    throw JsonDecodeError(QStringLiteral("\"%1\": expected %2, found %3")
                              .arg(path, QLatin1String(expected), QLatin1String(typeName(value))));
}

// Gives the number only if it is whole and known to be exact: 2.0 gives 2, while 2.5 and 1e19 give
// none.
std::optional<qint64> exactInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Integers that Qt kept as qint64 are taken from here, because going through a double would
    // round 9007199254740993.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // Must come before the cast: converting a double outside the range of qint64 is undefined
    // behaviour.
    if (std::trunc(number) != number || std::fabs(number) > kExactDoubleLimit)
        return std::nullopt;
    return static_cast<qint64>(number);
}
} // namespace

JsonDecodeError::JsonDecodeError(const QString& description)
    : std::runtime_error(description.toStdString()), m_description(description)
{
}

JsonReader JsonReader::document(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(QStringLiteral("not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset));
    // A top-level array is valid JSON but has no keys to read, so it is refused too.
    if (!document.isObject())
        throw JsonDecodeError(QStringLiteral("expected a JSON object at the top level"));
    return JsonReader(document.object(), QString());
}

JsonReader::JsonReader(QJsonObject object, QString path) : m_object(std::move(object)), m_path(std::move(path)) {}

QString JsonReader::pathOf(const QString& key) const
{
    // Key `b` under path `a` gives `a.b`; at the root the key stands alone.
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

// Treats null like a missing key, which is what makes the optional getters return nullopt for
// both.
bool JsonReader::has(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    return !value.isUndefined() && !value.isNull();
}

QJsonValue JsonReader::required(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    // Null passes here, unlike in has(), so the type check of the caller reports it as `found
    // null` rather than as missing.
    if (value.isUndefined())
        throw JsonDecodeError(QStringLiteral("missing key \"%1\"").arg(pathOf(key)));
    return value;
}

QString JsonReader::string(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isString())
        wrongType(pathOf(key), "a string", value);
    return value.toString();
}

std::optional<QString> JsonReader::optionalString(const QString& key) const
{
    if (!has(key))
        return std::nullopt;
    // Present but of another type still throws; optional covers absence only.
    return string(key);
}

bool JsonReader::boolean(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isBool())
        wrongType(pathOf(key), "a boolean", value);
    return value.toBool();
}

qint64 JsonReader::int64(const QString& key) const
{
    const QJsonValue value = required(key);
    const std::optional<qint64> number = exactInteger(value);
    if (!number)
        wrongType(pathOf(key), "a 64-bit integer", value);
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
    const QJsonValue value = required(key);
    const std::optional<qint64> number = exactInteger(value);
    // Checked before narrowing, which would wrap: 4294967295 passes, 4294967296 and -1 throw.
    if (!number || *number < 0 || *number > qint64(0xFFFFFFFFu))
        wrongType(pathOf(key), "an unsigned 32-bit integer", value);
    return static_cast<quint32>(*number);
}

QByteArray JsonReader::bytes(const QString& key) const
{
    // A missing key or a value that is no string throws from string() before any decoding.
    const std::optional<QByteArray> decoded = base64::decodeStrict(string(key));
    if (!decoded)
        throw JsonDecodeError(QStringLiteral("\"%1\": not valid base64").arg(pathOf(key)));
    return *decoded;
}

JsonReader JsonReader::object(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isObject())
        wrongType(pathOf(key), "an object", value);
    // The child holds its own object and the full path, so it does not depend on this reader
    // staying alive.
    return JsonReader(value.toObject(), pathOf(key));
}

std::optional<JsonReader> JsonReader::optionalObject(const QString& key) const
{
    if (!has(key))
        return std::nullopt;
    return object(key);
}

// Elements are returned unchecked; stringArray() and elementObject() check them one by one.
QJsonArray JsonReader::array(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        wrongType(pathOf(key), "an array", value);
    return value.toArray();
}

QList<QString> JsonReader::stringArray(const QString& key) const
{
    const QJsonArray items = array(key);
    QList<QString> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        // The index goes into the path, so a number in second place is reported at `urls[1]`. One
        // such element fails the whole list; an empty array gives an empty list.
        if (!item.isString())
            wrongType(QStringLiteral("%1[%2]").arg(pathOf(key)).arg(i), "a string", item);
        out.append(item.toString());
    }
    return out;
}

JsonReader JsonReader::elementObject(const QString& key, const QJsonArray& items, qsizetype index) const
{
    const QString path = QStringLiteral("%1[%2]").arg(pathOf(key)).arg(index);
    // An index outside the array yields Undefined, which the check below turns into an error.
    const QJsonValue item = items.at(index);
    if (!item.isObject())
        wrongType(path, "an object", item);
    return JsonReader(item.toObject(), path);
}

} // namespace tessarin
