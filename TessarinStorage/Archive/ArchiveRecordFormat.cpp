/*
 * Describes each record kind as a list of typed fields and converts records between database
 * columns and JSON lines by walking that list. Every record passes through Values, matched to the
 * fields by position: fromColumns and fromJson build it and check each value, toJson and toColumns
 * write it out and rely on those checks. Values must therefore be written with the RecordType they
 * were built with. A value that breaks its field's type, length or code range throws Undecodable
 * with the field's name. The descriptions are built once and shared by all callers.
 */
#include "TessarinStorage/Archive/ArchiveRecordFormat.h"

#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinCore/Json/JsonReader.h"

#include <QJsonValue>

namespace tessarin::ArchiveRecordFormat {

namespace {
// The error text in checkedIdentifier spells this number out, so the two have to change together.
constexpr qsizetype identifierLength = 16;

using T = FieldType;

// The name serves both as the database column and as the JSON key, so renaming a field changes
// both formats.
Field required(const char* name, FieldType type) { return {QString::fromLatin1(name), type, false}; }
Field optional(const char* name, FieldType type) { return {QString::fromLatin1(name), type, true}; }

// The order of the entries is the order of export, and the order of the fields in an entry is the
// column order fromColumns expects. Turning a field from optional to required makes older lines
// without it undecodable.
std::vector<RecordType> makeRecordTypes()
{
    // Keeps rows sent exactly at the bound value. Attachments have no sentAt of their own and
    // reach the same limit through their message; the other kinds have an empty filter.
    const QString cutOff = QStringLiteral("sentAt >= ?");
    // Each entry is filled by position: tag, table, fields, primary key, export filter, export
    // order.
    return {
        {QStringLiteral("contact"), QStringLiteral("contact"),
         {required("userID", T::identifier), required("username", T::text), required("ikSigPub", T::bytes),
          required("ikDhPub", T::bytes), required("pinnedAt", T::integer), required("verified", T::boolean),
          optional("verifiedAt", T::integer), optional("note", T::text), optional("dirVersion", T::integer),
          optional("dirHead", T::bytes), optional("identityChangedAt", T::integer)},
         {QStringLiteral("userID")}, {}, QStringLiteral("userID")},
        {QStringLiteral("conversation"), QStringLiteral("conversation"),
         {required("convID", T::identifier), required("kind", T::conversationKind),
          optional("peerUserID", T::identifier), optional("title", T::text), required("pinned", T::boolean),
          required("muted", T::boolean), required("unreadCount", T::integer), required("lastActivityAt", T::integer),
          optional("lastPreview", T::text), optional("draft", T::text), required("readWatermark", T::integer),
          required("groupEpoch", T::integer)},
         {QStringLiteral("convID")}, {}, QStringLiteral("convID")},
        {QStringLiteral("message"), QStringLiteral("message"),
         {required("msgID", T::identifier), required("convID", T::identifier),
          required("senderUserID", T::identifier), required("senderDeviceID", T::identifier),
          optional("envID", T::integer), required("sentAt", T::integer), required("receivedAt", T::integer),
          required("kind", T::text), optional("body", T::text), optional("payload", T::bytes),
          required("state", T::messageState), required("recalled", T::boolean), optional("replyTo", T::identifier),
          optional("mentions", T::text), required("outgoing", T::boolean), required("verified", T::boolean)},
         {QStringLiteral("msgID")}, cutOff, QStringLiteral("sentAt, msgID")},
        {QStringLiteral("groupOp"), QStringLiteral("groupOp"),
         {required("convID", T::identifier), required("epoch", T::integer), required("bytes", T::bytes),
          required("verifiedAt", T::integer)},
         {QStringLiteral("convID"), QStringLiteral("epoch")}, {}, QStringLiteral("convID, epoch")},
        {QStringLiteral("groupMember"), QStringLiteral("groupMember"),
         {required("convID", T::identifier), required("userID", T::identifier), required("joinedEpoch", T::integer),
          optional("leftEpoch", T::integer), required("isAdmin", T::boolean)},
         {QStringLiteral("convID"), QStringLiteral("userID")}, {}, QStringLiteral("convID, userID")},
        {QStringLiteral("momentEpochKey"), QStringLiteral("momentEpochKey"),
         {required("ownerUserID", T::identifier), required("epochID", T::integer), required("mek", T::bytes),
          required("validFrom", T::integer), required("receivedAt", T::integer)},
         {QStringLiteral("ownerUserID"), QStringLiteral("epochID")}, {}, QStringLiteral("ownerUserID, epochID")},
        {QStringLiteral("profileAsset"), QStringLiteral("profileAsset"),
         {required("userID", T::identifier), required("kind", T::profileAssetKind), optional("blobID", T::identifier),
          optional("descriptor", T::bytes), required("changedAt", T::integer), optional("localPath", T::text),
          optional("retiredBlobID", T::identifier), required("updatedAt", T::integer)},
         {QStringLiteral("userID"), QStringLiteral("kind")}, {}, QStringLiteral("userID, kind")},
        {QStringLiteral("attachment"), QStringLiteral("attachment"),
         {required("blobID", T::identifier), required("msgID", T::identifier), required("convID", T::identifier),
          required("idx", T::integer), optional("name", T::text), optional("mime", T::text),
          required("size", T::integer), required("chunks", T::integer), required("chunkSize", T::integer),
          optional("localPath", T::text), optional("thumbPath", T::text), required("hasThumb", T::boolean),
          required("state", T::attachmentState), optional("error", T::text), required("updatedAt", T::integer)},
         {QStringLiteral("blobID")}, QStringLiteral("msgID IN (SELECT msgID FROM message WHERE sentAt >= ?)"),
         QStringLiteral("blobID")},
        {QStringLiteral("favorite"), QStringLiteral("favorite"),
         {required("favID", T::identifier), required("kind", T::favoriteKind), optional("title", T::text),
          optional("body", T::text), optional("sourceMsgID", T::identifier), optional("sourceConvID", T::identifier),
          optional("sourceSenderID", T::identifier), optional("sourceSentAt", T::integer),
          optional("blobID", T::identifier), optional("localPath", T::text), optional("sizeBytes", T::integer),
          optional("tags", T::text), required("createdAt", T::integer), required("updatedAt", T::integer),
          optional("pin", T::bytes)},
         {QStringLiteral("favID")}, {}, QStringLiteral("favID")},
    };
}

// The highest valid code of a type whose codes start at 0, or nothing for types without codes. A
// new code type needs a case here, because checkedCode dereferences the result untested.
std::optional<qint64> codeRange(FieldType type)
{
    switch (type) {
    case T::messageState:
        return 3;
    case T::attachmentState:
        return 4;
    case T::conversationKind:
        return 1;
    default:
        return std::nullopt;
    }
}

// The match is exact and case-sensitive. Any type but favoriteKind is judged by the profile list,
// so callers pass only the two text-case types: "voice" passes as a favoriteKind and fails as a
// profileAssetKind.
bool isTextCase(FieldType type, const QString& text)
{
    static const QStringList favoriteKinds{QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("file"),
                                           QStringLiteral("voice"), QStringLiteral("link"), QStringLiteral("moment")};
    static const QStringList profileAssetKinds{QStringLiteral("avatar"), QStringLiteral("cover")};
    return (type == T::favoriteKind ? favoriteKinds : profileAssetKinds).contains(text);
}

// Being noreturn, it lets the converters go on after a failed check without a return of their own.
// The reason reads like "title: not a text".
[[noreturn]] void fail(const Field& field, const char* problem)
{
    throw Undecodable(QStringLiteral("%1: %2").arg(field.name, QLatin1String(problem)));
}

QVariant checkedCode(const Field& field, qint64 code)
{
    // For messageState the limit is 3, so 3 passes and 4 throws; for conversationKind 2 already
    // throws.
    if (code < 0 || code > *codeRange(field.type))
        fail(field, "no such case");
    return code;
}

QVariant checkedIdentifier(const Field& field, const QByteArray& bytes)
{
    if (bytes.size() != identifierLength)
        fail(field, "identifier is not 16 bytes");
    return bytes;
}

// Looks at the stored type, not at convertibility: a text "12" is no integer here, although
// QVariant could convert it.
bool isInteger(const QVariant& value)
{
    const auto id = value.typeId();
    return id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::ULongLong || id == QMetaType::UInt;
}

// Checks the column's own type before converting, since QVariant's conversions would quietly turn
// a text such as "abc" into 0.
QVariant fromColumn(const Field& field, const QVariant& column)
{
    // A null in an optional field stays a null QVariant, which toJson later leaves out of the
    // line.
    if (column.isNull()) {
        if (!field.optional)
            fail(field, "missing");
        return {};
    }
    const bool integer = isInteger(column);
    const bool text = column.typeId() == QMetaType::QString;
    const bool blob = column.typeId() == QMetaType::QByteArray;
    switch (field.type) {
    case T::integer:
        if (!integer)
            fail(field, "not an integer");
        return column.toLongLong();
    case T::boolean:
        if (!integer)
            fail(field, "not a boolean");
        // Any nonzero integer is true, so a stored 5 leaves toColumns as 1.
        return column.toLongLong() != 0;
    case T::text:
        if (!text)
            fail(field, "not a text");
        return column.toString();
    case T::bytes:
        if (!blob && !text)
            fail(field, "not bytes");
        // A column that arrives as text is taken as its UTF-8 bytes.
        return blob ? column.toByteArray() : column.toString().toUtf8();
    case T::identifier:
        if (!blob && !text)
            fail(field, "not an identifier");
        // The length is counted in bytes after the conversion: 16 ASCII letters pass, while 16
        // letters of two UTF-8 bytes each make 32 and fail.
        return checkedIdentifier(field, blob ? column.toByteArray() : column.toString().toUtf8());
    case T::messageState:
    case T::attachmentState:
    case T::conversationKind:
        if (!integer)
            fail(field, "not a code");
        return checkedCode(field, column.toLongLong());
    case T::favoriteKind:
    case T::profileAssetKind:
        if (!text || !isTextCase(field.type, column.toString()))
            fail(field, "no such case");
        return column.toString();
    }
    // Every FieldType case above returns or throws, so only a value outside the enum gets here.
    // The call also closes the function without a return value.
    fail(field, "unknown type");
}

// Takes the whole line because JsonReader looks the value up by name. Its JsonDecodeError becomes
// Undecodable, so callers of fromJson meet one error type for a bad field.
qint64 jsonInteger(const Field& field, const QJsonObject& line, const char* problem)
{
    try {
        return JsonReader(line).int64(field.name);
    } catch (const JsonDecodeError&) {
        fail(field, problem);
    }
}

// The counterpart of fromColumn for archive lines, giving the same value types, so a record looks
// alike whichever side it came from.
QVariant fromJsonValue(const Field& field, const QJsonObject& line)
{
    const QJsonValue value = line.value(field.name);
    // A missing key and an explicit null mean the same: absent if the field is optional, an error
    // if it is required.
    if (value.isUndefined() || value.isNull()) {
        if (!field.optional)
            fail(field, "missing");
        return {};
    }
    switch (field.type) {
    case T::integer:
        return jsonInteger(field, line, "not an integer");
    case T::boolean:
        // Only true and false are accepted; the numbers 0 and 1, valid in a column, are refused in
        // a line.
        if (!value.isBool())
            fail(field, "not a boolean");
        return value.toBool();
    case T::text:
        if (!value.isString())
            fail(field, "not a text");
        return value.toString();
    case T::bytes:
    case T::identifier: {
        // A value that is not a string takes the same path as bad Base64 and gets the same
        // message. An identifier has its length checked after decoding: 24 characters ending in
        // "==" give the 16 bytes it needs.
        const auto bytes = value.isString() ? base64::decodeStrict(value.toString()) : std::nullopt;
        if (!bytes)
            fail(field, "not Base64");
        return field.type == T::identifier ? checkedIdentifier(field, *bytes) : QVariant(*bytes);
    }
    case T::messageState:
    case T::attachmentState:
    case T::conversationKind:
        return checkedCode(field, jsonInteger(field, line, "not a code"));
    case T::favoriteKind:
    case T::profileAssetKind:
        if (!value.isString() || !isTextCase(field.type, value.toString()))
            fail(field, "no such case");
        return value.toString();
    }
    fail(field, "unknown type");
}

// Expects a checked value that is not null. A null would come out as 0, false or an empty string
// and no longer read as absent, which is why toJson skips nulls before calling.
QJsonValue toJsonValue(const Field& field, const QVariant& value)
{
    switch (field.type) {
    case T::integer:
    case T::messageState:
    case T::attachmentState:
    case T::conversationKind:
        return value.toLongLong();
    case T::boolean:
        return value.toBool();
    case T::text:
    case T::favoriteKind:
    case T::profileAssetKind:
        return value.toString();
    case T::bytes:
    case T::identifier:
        return QString::fromLatin1(value.toByteArray().toBase64());
    }
    return {};
}
} // namespace

// m_what is built from m_reason because the argument has been moved from by then; this relies on
// m_reason being declared first. The std::string copy gives what() a pointer that lives as long as
// the exception.
Undecodable::Undecodable(QString reason) : m_reason(std::move(reason)), m_what(m_reason.toStdString()) {}

// Works in place on values in this type's field order. Tags not named here pass through unchanged.
void RecordType::sanitize(Values& values) const
{
    auto clear = [&](const char* name) {
        // A name the type lacks is skipped. The fields cleared this way are optional, so null is a
        // valid value for them.
        if (const auto i = indexOf(QString::fromLatin1(name)); i >= 0)
            values[i] = QVariant();
    };
    if (tag == QLatin1String("attachment")) {
        clear("localPath");
        clear("thumbPath");
        // Set to a code rather than cleared, because state is required: a null would be left out
        // by toJson and then refused by fromJson as missing. The index is used untested, so the
        // attachment entry must keep a field of this name.
        values[indexOf(QStringLiteral("state"))] = qint64(0); // pending
    } else if (tag == QLatin1String("favorite")) {
        clear("localPath");
    } else if (tag == QLatin1String("profileAsset")) {
        clear("localPath");
        clear("retiredBlobID");
    }
}

// The position found also indexes a Values list of this type; -1 means no such field.
qsizetype RecordType::indexOf(const QString& field) const
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == field)
            return qsizetype(i);
    }
    return -1;
}

// In field order, so a column list built from these names matches what fromColumns expects.
QStringList RecordType::columnNames() const
{
    QStringList names;
    for (const Field& field : fields)
        names.append(field.name);
    return names;
}

const std::vector<RecordType>& recordTypes()
{
    // Built on the first call, which C++ makes safe across threads. The vector never changes
    // afterwards, so pointers handed out by recordType stay valid while the program runs.
    static const std::vector<RecordType> types = makeRecordTypes();
    return types;
}

// The tag is compared exactly; an unknown one gives null, which callers have to test.
const RecordType* recordType(const QString& tag)
{
    for (const RecordType& type : recordTypes()) {
        if (type.tag == tag)
            return &type;
    }
    return nullptr;
}

Values fromColumns(const RecordType& type, const QList<QVariant>& columns)
{
    // Columns are matched by position alone, so a different count would pair values with the wrong
    // fields.
    if (columns.size() != qsizetype(type.fields.size()))
        throw Undecodable(QStringLiteral("%1: wrong number of columns").arg(type.table));
    Values values;
    values.reserve(columns.size());
    for (size_t i = 0; i < type.fields.size(); ++i)
        values.append(fromColumn(type.fields[i], columns[qsizetype(i)]));
    return values;
}

Values fromJson(const RecordType& type, const QJsonObject& line)
{
    Values values;
    values.reserve(qsizetype(type.fields.size()));
    // The first bad field throws and drops the whole record, so no half-filled Values gets out.
    for (const Field& field : type.fields)
        values.append(fromJsonValue(field, line));
    return values;
}

QJsonObject toJson(const RecordType& type, const Values& values)
{
    QJsonObject line;
    // No field is named "t", so the tag cannot be overwritten by a value below.
    line.insert(QLatin1String("t"), type.tag);
    for (size_t i = 0; i < type.fields.size(); ++i) {
        const QVariant& value = values[qsizetype(i)];
        if (!value.isNull())
            line.insert(type.fields[i].name, toJsonValue(type.fields[i], value));
    }
    return line;
}

// Only booleans need changing; the other types are already held in the form that is bound.
QList<QVariant> toColumns(const RecordType& type, const Values& values)
{
    QList<QVariant> columns = values;
    for (size_t i = 0; i < type.fields.size(); ++i) {
        // A null is left alone, since toBool would turn it into 0 and an absent value would become
        // false.
        if (type.fields[i].type == T::boolean && !columns[qsizetype(i)].isNull())
            columns[qsizetype(i)] = qint64(columns[qsizetype(i)].toBool() ? 1 : 0);
    }
    return columns;
}

} // namespace tessarin::ArchiveRecordFormat
