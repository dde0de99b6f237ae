// The JSON of account-sync items: strict on types, lenient on unknown keys and nulls.
#include "TessarinKit/Sync/SyncPayload.h"

#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/Payload/PayloadJson.h"
#include "TessarinStorage/Social/FavoriteKind.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tessarin {

namespace {

using payloadjson::optionalBool;
using payloadjson::optionalInteger;
using payloadjson::optionalObject;
using payloadjson::optionalString;
using payloadjson::putOptional;

// An absent key gives nullopt, while text that isn't strict base64 throws MalformedError. Within
// SyncPayload::fromJson that rejects the whole payload, not just this field.
std::optional<QByteArray> optionalBytes(const QJsonObject& object, const QString& key)
{
    const std::optional<QString> text = optionalString(object, key);
    if (!text)
        return std::nullopt;
    std::optional<QByteArray> bytes = base64::decodeStrict(*text);
    if (!bytes)
        throw payloadjson::MalformedError(QStringLiteral("%1 is not base64").arg(key));
    return bytes;
}

// Leaves the key out when there is no value, which optionalBytes reads back as nullopt.
void putBytes(QJsonObject& object, const QString& key, const std::optional<QByteArray>& value)
{
    if (value)
        object.insert(key, base64::encode(*value));
}

// The values are matched to the fields of AccountSettings by position alone. Swapping two
// neighbouring flags here would still compile and silently exchange the settings; merged() depends
// on the same order.
AccountSettings settingsFrom(const QJsonObject& object)
{
    return {optionalBool(object, "momentsReminders"),
            optionalBool(object, "momentsOnlyDirectInteractions"),
            optionalInteger(object, "momentsHistoryEpochs"),
            optionalBool(object, "translateReceivedMessages"),
            optionalString(object, "translationLanguage"),
            optionalBool(object, "transcribeVoiceMessages"),
            optionalString(object, "voiceRecognitionLanguage")};
}

// The keys must match those in settingsFrom letter for letter, or a setting would be lost between
// devices without an error.
QJsonObject settingsJson(const AccountSettings& settings)
{
    QJsonObject object;
    putOptional(object, "momentsReminders", settings.momentsReminders);
    putOptional(object, "momentsOnlyDirectInteractions", settings.momentsOnlyDirectInteractions);
    putOptional(object, "momentsHistoryEpochs", settings.momentsHistoryEpochs);
    putOptional(object, "translateReceivedMessages", settings.translateReceivedMessages);
    putOptional(object, "translationLanguage", settings.translationLanguage);
    putOptional(object, "transcribeVoiceMessages", settings.transcribeVoiceMessages);
    putOptional(object, "voiceRecognitionLanguage", settings.voiceRecognitionLanguage);
    return object;
}

// Only kind, createdAt and updatedAt are required. A favorite lacking one of them makes the whole
// payload unreadable, while the other fields may be missing.
FavoriteSnapshot snapshotFrom(const QJsonObject& object)
{
    FavoriteSnapshot snapshot;
    snapshot.kind = payloadjson::requiredString(object, QStringLiteral("kind"));
    snapshot.title = optionalString(object, "title");
    snapshot.body = optionalString(object, "body");
    snapshot.sourceMsgID = optionalBytes(object, "sourceMsgID");
    snapshot.sourceConvID = optionalBytes(object, "sourceConvID");
    snapshot.sourceSenderID = optionalBytes(object, "sourceSenderID");
    snapshot.sourceSentAt = optionalInteger(object, "sourceSentAt");
    snapshot.blobID = optionalBytes(object, "blobID");
    snapshot.sizeBytes = optionalInteger(object, "sizeBytes");
    // The thumbnail is dropped on reading too, so one sent by another device doesn't get into the
    // local record.
    if (const std::optional<QJsonObject> pin = optionalObject(object, "pin")) {
        snapshot.pin = MessagePayload::Attachment::fromJson(*pin);
        snapshot.pin->thumb.reset();
    }
    snapshot.tags = optionalString(object, "tags");
    snapshot.createdAt = payloadjson::requiredInteger(object, QStringLiteral("createdAt"));
    snapshot.updatedAt = payloadjson::requiredInteger(object, QStringLiteral("updatedAt"));
    return snapshot;
}

// Writes the three fields that snapshotFrom requires unconditionally and the rest only when set,
// so that what is written here can be read back.
QJsonObject snapshotJson(const FavoriteSnapshot& snapshot)
{
    QJsonObject object{{QStringLiteral("kind"), snapshot.kind},
                       {QStringLiteral("createdAt"), snapshot.createdAt},
                       {QStringLiteral("updatedAt"), snapshot.updatedAt}};
    putOptional(object, "title", snapshot.title);
    putOptional(object, "body", snapshot.body);
    putBytes(object, "sourceMsgID", snapshot.sourceMsgID);
    putBytes(object, "sourceConvID", snapshot.sourceConvID);
    putBytes(object, "sourceSenderID", snapshot.sourceSenderID);
    putOptional(object, "sourceSentAt", snapshot.sourceSentAt);
    putBytes(object, "blobID", snapshot.blobID);
    putOptional(object, "sizeBytes", snapshot.sizeBytes);
    if (snapshot.pin)
        object.insert(QStringLiteral("pin"), snapshot.pin->toJson());
    putOptional(object, "tags", snapshot.tags);
    return object;
}

// Bytes of the wrong length are treated like a missing ID, not as an error: a sourceMsgID of 15
// bytes gives a record without a source message, and the favorite itself is still kept.
template <typename Tag>
std::optional<TypedID<Tag>> idFrom(const std::optional<QByteArray>& bytes)
{
    if (!bytes || bytes->size() != 16)
        return std::nullopt;
    return TypedID<Tag>::fromBytes(*bytes);
}

// The way back from idFrom: a missing ID stays missing, and a present one becomes its raw bytes.
template <typename Tag>
std::optional<QByteArray> bytesOf(const std::optional<TypedID<Tag>>& id)
{
    if (!id)
        return std::nullopt;
    return id->toByteArray();
}

// Chooses by presence, not by value. A primary false wins over a secondary true, and an empty
// string over a filled one, so clearing a field counts as a change while leaving it unset does
// not.
template <typename T>
std::optional<T> either(const std::optional<T>& primary, const std::optional<T>& secondary)
{
    return primary ? primary : secondary;
}

} // namespace

// Members are initialized in the order of their declaration, whatever the order here.
// m_description must therefore be declared before m_utf8, which is made from it.
SyncPayloadError::SyncPayloadError(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

// The fields set in this object win and base fills the gaps. A patch with only
// translateReceivedMessages = true over a base with false and momentsHistoryEpochs = 3 gives true
// and 3.
AccountSettings AccountSettings::merged(const AccountSettings& base) const
{
    return {either(momentsReminders, base.momentsReminders),
            either(momentsOnlyDirectInteractions, base.momentsOnlyDirectInteractions),
            either(momentsHistoryEpochs, base.momentsHistoryEpochs),
            either(translateReceivedMessages, base.translateReceivedMessages),
            either(translationLanguage, base.translationLanguage),
            either(transcribeVoiceMessages, base.transcribeVoiceMessages),
            either(voiceRecognitionLanguage, base.voiceRecognitionLanguage)};
}

// Copies the fields meant for the other devices. The record's local path is not among them, since
// it has meaning on this device only.
FavoriteSnapshot FavoriteSnapshot::fromRecord(const FavoriteRecord& record)
{
    FavoriteSnapshot snapshot;
    snapshot.kind = favoriteKindText(record.kind);
    snapshot.title = record.title;
    snapshot.body = record.body;
    snapshot.sourceMsgID = bytesOf(record.sourceMsgID);
    snapshot.sourceConvID = bytesOf(record.sourceConvID);
    snapshot.sourceSenderID = bytesOf(record.sourceSenderID);
    snapshot.sourceSentAt = record.sourceSentAt;
    snapshot.blobID = bytesOf(record.blobID);
    snapshot.sizeBytes = record.sizeBytes;
    if (record.pin) {
        const QJsonDocument pin = QJsonDocument::fromJson(*record.pin);
        try {
            // A stored pin that isn't an object is skipped like an undecodable one, so a bad pin
            // costs the favorite its file reference but not its sync. Only MalformedError is
            // caught; another exception would reach the caller.
            if (pin.isObject()) {
                snapshot.pin = MessagePayload::Attachment::fromJson(pin.object());
                snapshot.pin->thumb.reset();
            }
        } catch (const payloadjson::MalformedError&) {
            snapshot.pin.reset(); // an undecodable stored pin is left out
        }
    }
    snapshot.tags = record.tags;
    snapshot.createdAt = record.createdAt;
    snapshot.updatedAt = record.updatedAt;
    return snapshot;
}

// Returns nullopt when the kind text isn't known here, so callers must be ready for a valid
// payload that gives no record. The local path stays unset, and openFavorite then fetches the file
// through the pin.
std::optional<FavoriteRecord> FavoriteSnapshot::record(const SyncItemID& favID) const
{
    const std::optional<FavoriteKind> favoriteKind = favoriteKindFromText(kind);
    if (!favoriteKind)
        return std::nullopt;
    FavoriteRecord record;
    record.favID = favID;
    record.kind = *favoriteKind;
    record.title = title;
    record.body = body;
    record.sourceMsgID = idFrom<IDTag::Message>(sourceMsgID);
    record.sourceConvID = idFrom<IDTag::Conversation>(sourceConvID);
    record.sourceSenderID = idFrom<IDTag::User>(sourceSenderID);
    record.sourceSentAt = sourceSentAt;
    record.blobID = idFrom<IDTag::Blob>(blobID);
    record.sizeBytes = sizeBytes;
    // The pin is stored as compact JSON bytes. openFavorite compares these bytes exactly, so
    // another way of writing the same pin would look like a changed favorite.
    if (pin)
        record.pin = QJsonDocument(pin->toJson()).toJson(QJsonDocument::Compact);
    record.tags = tags;
    record.createdAt = createdAt;
    record.updatedAt = updatedAt;
    return record;
}

// Unset fields are left out, which tells the reader that the item says nothing about them; merge
// relies on this difference between unset and false.
QByteArray SyncPayload::toJson() const
{
    QJsonObject object;
    putOptional(object, "note", note);
    putOptional(object, "verified", verified);
    putOptional(object, "verifiedAt", verifiedAt);
    putOptional(object, "starred", starred);
    // An empty list is still written, as [], so removing the last tag reaches the other devices
    // instead of looking like no change.
    if (tags)
        object.insert(QStringLiteral("tags"), QJsonArray::fromStringList(*tags));
    putOptional(object, "pinned", pinned);
    putOptional(object, "muted", muted);
    putOptional(object, "draft", draft);
    putOptional(object, "readWatermark", readWatermark);
    if (favorite)
        object.insert(QStringLiteral("favorite"), snapshotJson(*favorite));
    putOptional(object, "deviceName", deviceName);
    if (settings)
        object.insert(QStringLiteral("settings"), settingsJson(*settings));
    putOptional(object, "deleted", deleted);
    putOptional(object, "changedAt", changedAt);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Parsing is all or nothing: one field of the wrong type discards the payload. MalformedError from
// the helpers becomes SyncPayloadError, the type that deletePendingFavoriteBlobs catches to skip
// an item.
SyncPayload SyncPayload::fromJson(const QByteArray& json)
{
    try {
        const QJsonObject object = payloadjson::parseObject(json);
        SyncPayload payload;
        payload.note = optionalString(object, "note");
        payload.verified = optionalBool(object, "verified");
        payload.verifiedAt = optionalInteger(object, "verifiedAt");
        payload.starred = optionalBool(object, "starred");
        payload.tags = payloadjson::optionalStringList(object, "tags");
        payload.pinned = optionalBool(object, "pinned");
        payload.muted = optionalBool(object, "muted");
        payload.draft = optionalString(object, "draft");
        payload.readWatermark = optionalInteger(object, "readWatermark");
        if (const std::optional<QJsonObject> favorite = optionalObject(object, "favorite"))
            payload.favorite = snapshotFrom(*favorite);
        payload.deviceName = optionalString(object, "deviceName");
        if (const std::optional<QJsonObject> settings = optionalObject(object, "settings"))
            payload.settings = settingsFrom(*settings);
        payload.deleted = optionalBool(object, "deleted");
        payload.changedAt = optionalInteger(object, "changedAt");
        return payload;
    } catch (const payloadjson::MalformedError& error) {
        throw SyncPayloadError(error.description());
    }
}

// Merges field by field: the preferred side wins where it has a value and the other fills the
// gaps. Deletion, read watermark and change time follow rules of their own, and for these
// preferFirst makes no difference.
SyncPayload SyncPayload::merge(const SyncPayload& first, const SyncPayload& second, bool preferFirst)
{
    const SyncPayload& primary = preferFirst ? first : second;
    const SyncPayload& secondary = preferFirst ? second : first;
    SyncPayload merged;
    merged.note = either(primary.note, secondary.note);
    merged.verified = either(primary.verified, secondary.verified);
    merged.verifiedAt = either(primary.verifiedAt, secondary.verifiedAt);
    merged.starred = either(primary.starred, secondary.starred);
    merged.tags = either(primary.tags, secondary.tags);
    merged.pinned = either(primary.pinned, secondary.pinned);
    merged.muted = either(primary.muted, secondary.muted);
    merged.draft = either(primary.draft, secondary.draft);
    merged.deviceName = either(primary.deviceName, secondary.deviceName);
    // A favorite is taken whole from one side, so its title and tags are not mixed with the
    // other's.
    merged.favorite = either(primary.favorite, secondary.favorite);
    // The pin is the exception. If the preferred side has none, for instance because the quota
    // refused its upload, the other side's pin is kept so the file can still be found.
    if (merged.favorite && !merged.favorite->pin && secondary.favorite)
        merged.favorite->pin = secondary.favorite->pin;
    // With settings on both sides each setting is merged by itself, so changes to different
    // settings on two devices both survive.
    if (primary.settings && secondary.settings)
        merged.settings = primary.settings->merged(*secondary.settings);
    else
        merged.settings = either(primary.settings, secondary.settings);
    // Deletion wins from either side, so an edit made elsewhere can't bring a deleted item back.
    // Without a deletion the field stays unset, even if a side said false.
    if (primary.deleted.value_or(false) || secondary.deleted.value_or(false))
        merged.deleted = true;
    // The watermark only moves forward: 120 and 95 give 120 whichever side is preferred. A missing
    // one counts as 0, and a result of 0 is left unset.
    const qint64 watermark = std::max(primary.readWatermark.value_or(0), secondary.readWatermark.value_or(0));
    if (watermark != 0)
        merged.readWatermark = watermark;
    // Unlike the watermark, this is set in every merge: 1000 and none give 1000, and two payloads
    // without a time give 0.
    merged.changedAt = std::max(primary.changedAt.value_or(0), secondary.changedAt.value_or(0));
    return merged;
}

// The ID is built once, on the first call, and lives until the program ends, so callers may keep
// the reference.
const SyncItemID& accountItemID()
{
    static const SyncItemID id = SyncItemID::fromBytes(QByteArray(16, '\0'));
    return id;
}

} // namespace tessarin
