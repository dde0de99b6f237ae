/*
 * Converts a favorite to a JSON object and back. Writing goes through the put overloads, which
 * choose the JSON form from the field's type; reading names a required or optional helper for each
 * key. The two directions must agree on keys and encodings. Field errors leave fromJson as
 * database decoding errors.
 */
#include "TessarinStorage/Social/FavoriteRecord.h"

#include "TessarinStorage/Database/DatabaseError.h"
#include "TessarinStorage/Social/JsonFields.h"

namespace tessarin {

namespace {

using namespace jsonfields;

void put(QJsonObject& object, const char* key, const QString& value) { object.insert(QLatin1String(key), value); }
void put(QJsonObject& object, const char* key, qint64 value) { object.insert(QLatin1String(key), value); }
void put(QJsonObject& object, const char* key, const QByteArray& value)
{
    // Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
    put(object, key, QString::fromLatin1(value.toBase64()));
}
template <typename Tag>
void put(QJsonObject& object, const char* key, const TypedID<Tag>& value)
{
    // Goes on to the byte array overload, so a 16-byte identifier is written as 24 base64
    // characters.
    put(object, key, value.toByteArray());
}
// An absent value leaves its key out instead of writing null. This template must stand after the
// overloads it calls, since later ones in this unnamed namespace would not be found.
template <typename T>
void put(QJsonObject& object, const char* key, const std::optional<T>& value)
{
    if (value)
        put(object, key, *value);
}

template <typename Tag>
TypedID<Tag> requiredID(const QJsonObject& object, const char* key)
{
    const QByteArray bytes = requiredBase64(object, key);
    // The decoded length is checked before the identifier is built: 15 bytes throw a FieldError
    // that names the key.
    if (bytes.size() != TypedID<Tag>::size)
        throw FieldError(QStringLiteral("not a 16-byte identifier: ") + QLatin1String(key));
    return TypedID<Tag>::fromBytes(bytes);
}

template <typename Tag>
std::optional<TypedID<Tag>> optionalID(const QJsonObject& object, const char* key)
{
    // Only an absent field gives no identifier; one that is present but malformed still throws.
    if (isAbsent(object, key))
        return std::nullopt;
    return requiredID<Tag>(object, key);
}

} // namespace

QJsonObject FavoriteRecord::toJson() const
{
    QJsonObject object;
    put(object, "favID", favID);
    put(object, "kind", favoriteKindText(kind));
    put(object, "title", title);
    put(object, "body", body);
    put(object, "sourceMsgID", sourceMsgID);
    put(object, "sourceConvID", sourceConvID);
    put(object, "sourceSenderID", sourceSenderID);
    put(object, "sourceSentAt", sourceSentAt);
    put(object, "blobID", blobID);
    put(object, "pin", pin);
    put(object, "localPath", localPath);
    put(object, "sizeBytes", sizeBytes);
    put(object, "tags", tags);
    put(object, "createdAt", createdAt);
    put(object, "updatedAt", updatedAt);
    return object;
}

FavoriteRecord FavoriteRecord::fromJson(const QJsonObject& object)
{
    try {
        const auto kind = favoriteKindFromText(requiredString(object, "kind"));
        if (!kind)
            throw FieldError(QStringLiteral("unknown favorite kind"));
        // The values fill the record by position, in the order of its members, where `pin` comes
        // after `sizeBytes`, unlike in toJson. Swapping two neighbours of the same type, such as
        // title and body, would compile and mix up the data. They are evaluated from top to
        // bottom, so the first bad field is the one reported.
        return {
            requiredID<IDTag::SyncItem>(object, "favID"),
            *kind,
            optionalString(object, "title"),
            optionalString(object, "body"),
            optionalID<IDTag::Message>(object, "sourceMsgID"),
            optionalID<IDTag::Conversation>(object, "sourceConvID"),
            optionalID<IDTag::User>(object, "sourceSenderID"),
            optionalInteger(object, "sourceSentAt"),
            optionalID<IDTag::Blob>(object, "blobID"),
            optionalString(object, "localPath"),
            optionalInteger(object, "sizeBytes"),
            optionalBase64(object, "pin"),
            optionalString(object, "tags"),
            requiredInteger(object, "createdAt"),
            requiredInteger(object, "updatedAt"),
        };
    } catch (const FieldError& error) {
        // Callers thus see the same kind of error as for an unreadable column, with a prefix that
        // tells which record type failed.
        throw DatabaseError::decoding(QStringLiteral("favorite: ") + error.description());
    }
}

} // namespace tessarin
