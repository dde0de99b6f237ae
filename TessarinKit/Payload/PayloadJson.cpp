/*
 * Turns JSON objects into one fixed byte form and reads typed fields back out of them. Writing
 * walks the object recursively through a pair of helpers that append to one shared buffer. Reading
 * starts with parseObject, after which each reader looks up one key and returns a checked value.
 * The required readers build on the optional ones, so both apply the same type checks. Failures
 * detected here leave as MalformedError, which record decoders can catch and translate.
 */
#include "TessarinKit/Payload/PayloadJson.h"

#include "TessarinCore/Json/CompactJsonWriter.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaType>
#include <QVariant>

namespace tessarin::payloadjson {

namespace {

// Declared ahead because writeObject and writeValue call each other, one level of nesting per
// call.
void writeValue(QByteArray& out, const QJsonValue& value);

void writeObject(QByteArray& out, const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted; the payload's keys are ASCII, so this is byte order.
    out += '{';
    bool first = true;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // The comma goes before every member but the first, so an empty object comes out as {} and
        // no trailing comma can appear.
        if (!first)
            out += ',';
        first = false;
        appendJsonString(out, it.key().toUtf8());
        out += ':';
        writeValue(out, it.value());
    }
    out += '}';
}

void writeValue(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    // JSON has no undefined, so it is written as null to keep the output parsable.
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    // Integers and fractions share this JSON type, and the variant type tells them apart. Integers
    // must not pass through double, which is exact only up to 2^53: 9007199254740993 would come
    // out as 9007199254740992. Seventeen significant digits let a double be read back unchanged,
    // so 0.1 is written as 0.10000000000000001.
    case QJsonValue::Double:
        if (value.toVariant().typeId() == QMetaType::LongLong)
            out += QByteArray::number(value.toInteger());
        else
            out += QByteArray::number(value.toDouble(), 'g', 17);
        break;
    case QJsonValue::String:
        appendJsonString(out, value.toString().toUtf8());
        break;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        // Elements keep their order, since array order carries meaning and only object keys are
        // sorted.
        for (const QJsonValue& element : value.toArray()) {
            if (!first)
                out += ',';
            first = false;
            writeValue(out, element);
        }
        out += ']';
        break;
    }
    case QJsonValue::Object:
        writeObject(out, value.toObject());
        break;
    }
}

// Never returns, so a reader can call it as a plain statement and go on knowing the type is right.
// Both arguments are filled in by a single arg() call, so a "%2" inside the key is not replaced.
[[noreturn]] void wrongType(const QString& key, const char* expected)
{
    throw MalformedError(QStringLiteral("键 \"%1\" 应为 %2").arg(key, QLatin1String(expected)));
}

// Looking up a missing key yields Undefined, which is how a missing key and an explicit null end
// up alike.
bool absent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

} // namespace

// The UTF-8 copy is a member so that the pointer from what() lives as long as the exception. It is
// built from m_description, which must stay declared first: the parameter has already been moved
// from.
MalformedError::MalformedError(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

QByteArray write(const QJsonObject& object)
{
    QByteArray out;
    writeObject(out, object);
    return out;
}

namespace {
// JSON escapes can spell a lone surrogate, which no text may hold: it would not survive being
// stored, shown or sent on.
QString validText(QString text, const QString& key)
{
    if (!text.isValidUtf16())
        throw MalformedError(QStringLiteral("键 \"%1\" 含有无效的 Unicode 文本").arg(key));
    return text;
}
} // namespace

QJsonObject parseObject(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw MalformedError(QStringLiteral("JSON 无法解析: %1").arg(error.errorString()));
    // A valid document such as [1] still fails here, because every reader needs keys to look up.
    if (!document.isObject())
        throw MalformedError(QStringLiteral("JSON 顶层不是对象"));
    return document.object();
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isString())
        wrongType(key, "string");
    return validText(value.toString(), key);
}

QString requiredString(const QJsonObject& object, const QString& key)
{
    // A null value counts as missing and throws, while an empty string is present and passes.
    auto value = optionalString(object, key);
    if (!value)
        throw MalformedError(QStringLiteral("缺少键 \"%1\"").arg(key));
    return *value;
}

std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key, qint64 minimum,
                                      qint64 maximum)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    // Qt keeps integral numbers that fit 64 bits as integers; fractions and larger numbers are
    // doubles, which no integer field accepts.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        wrongType(key, "integer");
    // Both bounds are inclusive. With 0 and 255, 255 passes, 256 fails as out of range, and 2.5
    // has already failed above as a wrong type.
    const qint64 number = value.toInteger();
    if (number < minimum || number > maximum)
        throw MalformedError(QStringLiteral("键 \"%1\" 超出取值范围").arg(key));
    return number;
}

qint64 requiredInteger(const QJsonObject& object, const QString& key)
{
    auto value = optionalInteger(object, key);
    if (!value)
        throw MalformedError(QStringLiteral("缺少键 \"%1\"").arg(key));
    return *value;
}

std::optional<bool> optionalBool(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isBool())
        wrongType(key, "bool");
    return value.toBool();
}

std::optional<QStringList> optionalStringList(const QJsonObject& object, const QString& key)
{
    const auto array = optionalArray(object, key);
    if (!array)
        return std::nullopt;
    QStringList list;
    list.reserve(array->size());
    // One bad element fails the whole list, and null is no exception inside an array. An empty
    // array gives an empty list, not nullopt.
    for (const QJsonValue& element : *array) {
        if (!element.isString())
            wrongType(key, "array of strings");
        list.append(validText(element.toString(), key));
    }
    return list;
}

std::optional<QJsonObject> optionalObject(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isObject())
        wrongType(key, "object");
    return value.toObject();
}

std::optional<QJsonArray> optionalArray(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isArray())
        wrongType(key, "array");
    return value.toArray();
}

QJsonObject objectElement(const QJsonValue& value, const QString& key)
{
    // Null is rejected here, unlike under a key, because an array element has no absent form.
    if (!value.isObject())
        wrongType(key, "array of objects");
    return value.toObject();
}

// The overloads test only whether a value is held: an empty string, zero, false or an empty list
// still writes its key.
void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<qint64>& value)
{
    if (value)
        object.insert(key, *value);
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<bool>& value)
{
    if (value)
        object.insert(key, *value);
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<QStringList>& value)
{
    if (value)
        object.insert(key, QJsonArray::fromStringList(*value));
}

} // namespace tessarin::payloadjson
