#include "TessarinKit/Profile/ProfileBroadcastPayload.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tessarin {

namespace {
qint64 requiredInteger(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.2e18)
        throw ProfileBroadcastError(QStringLiteral("%1 is missing or not an integer").arg(QLatin1String(key)));
    return value.toInteger();
}

std::optional<bool> optionalBool(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        throw ProfileBroadcastError(QStringLiteral("%1 is not a boolean").arg(QLatin1String(key)));
    return value.toBool();
}

std::optional<MessagePayload::Attachment> optionalDescriptor(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        throw ProfileBroadcastError(QStringLiteral("%1 is not an object").arg(QLatin1String(key)));
    try {
        return MessagePayload::Attachment::fromJson(value.toObject());
    } catch (const std::exception& error) {
        throw ProfileBroadcastError(QStringLiteral("%1: %2").arg(QLatin1String(key), QString::fromUtf8(error.what())));
    }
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
    if (avatarCleared)
        object.insert(QStringLiteral("avatarCleared"), *avatarCleared);
    if (coverCleared)
        object.insert(QStringLiteral("coverCleared"), *coverCleared);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

ProfileBroadcastPayload ProfileBroadcastPayload::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ProfileBroadcastError(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    ProfileBroadcastPayload payload;
    payload.v = requiredInteger(object, "v");
    payload.changedAt = requiredInteger(object, "changedAt");
    payload.avatar = optionalDescriptor(object, "avatar");
    payload.cover = optionalDescriptor(object, "cover");
    payload.avatarCleared = optionalBool(object, "avatarCleared");
    payload.coverCleared = optionalBool(object, "coverCleared");
    return payload;
}

} // namespace tessarin
