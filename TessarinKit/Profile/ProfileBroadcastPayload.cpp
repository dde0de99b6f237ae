/*
 * Converts a profile broadcast to and from JSON text, with the picture descriptors nested as
 * objects in the form MessagePayload::Attachment defines. Reading goes through the strict payload
 * readers, and their errors are rethrown as ProfileBroadcastError, including those raised inside a
 * descriptor.
 */
#include "TessarinKit/Profile/ProfileBroadcastPayload.h"

#include "TessarinKit/Payload/PayloadJson.h"

#include <QJsonDocument>
#include <QJsonObject>


namespace tessarin {

namespace {
// An absent or null descriptor gives nullopt, but one that is present must decode completely or
// the whole broadcast fails.
std::optional<MessagePayload::Attachment> optionalDescriptor(const QJsonObject& object, const QString& key)
{
    const std::optional<QJsonObject> descriptor = payloadjson::optionalObject(object, key);
    if (!descriptor)
        return std::nullopt;
    return MessagePayload::Attachment::fromJson(*descriptor);
}
} // namespace

ProfileBroadcastError::ProfileBroadcastError(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

QByteArray ProfileBroadcastPayload::toJson() const
{
    QJsonObject object{{QStringLiteral("v"), v}, {QStringLiteral("changedAt"), changedAt}};
    if (avatar)
        object.insert(QStringLiteral("avatar"), avatar->toJson());
    if (cover)
        object.insert(QStringLiteral("cover"), cover->toJson());
    // The flags are written whenever they are set, even to false, so unset and false stay distinct
    // after a round trip.
    if (avatarCleared)
        object.insert(QStringLiteral("avatarCleared"), *avatarCleared);
    if (coverCleared)
        object.insert(QStringLiteral("coverCleared"), *coverCleared);
    // Qt's own writer is used here, not payloadjson::write: keys are still sorted, but "/" stays
    // unescaped.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

ProfileBroadcastPayload ProfileBroadcastPayload::fromJson(const QByteArray& json)
{
    // The descriptors are read inside the try as well, since Attachment::fromJson throws the same
    // MalformedError as the readers.
    try {
        const QJsonObject object = payloadjson::parseObject(json);
        ProfileBroadcastPayload payload;
        payload.v = payloadjson::requiredInteger(object, QStringLiteral("v"));
        payload.changedAt = payloadjson::requiredInteger(object, QStringLiteral("changedAt"));
        payload.avatar = optionalDescriptor(object, QStringLiteral("avatar"));
        payload.cover = optionalDescriptor(object, QStringLiteral("cover"));
        payload.avatarCleared = payloadjson::optionalBool(object, QStringLiteral("avatarCleared"));
        payload.coverCleared = payloadjson::optionalBool(object, QStringLiteral("coverCleared"));
        return payload;
    } catch (const payloadjson::MalformedError& error) {
        throw ProfileBroadcastError(error.description());
    }
}

} // namespace tessarin
