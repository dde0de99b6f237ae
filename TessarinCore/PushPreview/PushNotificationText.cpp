/*
 * Chooses the title, subtitle and body of a notification from a verified preview, the cached
 * account and the cached sender. A disabled account or the hidden policy ends the choice at once
 * with a neutral text; otherwise names known on this device win over those the preview carries,
 * and the policy decides last whether the body is shown.
 */
#include "TessarinCore/PushPreview/PushNotificationText.h"

#include "TessarinCore/PushPreview/PushCacheRecords.h"
#include "TessarinCore/PushPreview/VerifiedPushPreview.h"

namespace tessarin {

namespace {
const QString hiddenBody = QStringLiteral("你收到了一条新消息");

QString kindText(int kind)
{
    switch (kind) {
    case 2:
        return QStringLiteral("[图片]");
    case 3:
        return QStringLiteral("[文件]");
    case 4:
        return QStringLiteral("[语音]");
    case 6:
        return QStringLiteral("未接来电");
    case 7:
        return QStringLiteral("邀请你语音通话");
    // Kinds 1 and 5 end here too, as does a code outside the known range.
    default:
        return QStringLiteral("[消息]");
    }
}
} // namespace

PushNotificationText PushNotificationText::make(const VerifiedPushPreview& preview, const PushCacheAccount& account,
                                                const PushCacheSender& sender)
{
    using Policy = PushCacheAccount::PreviewPolicy;
    if (!account.enabled || account.previewPolicy == Policy::hidden)
        return {QStringLiteral("Tessarin"), QString(), hiddenBody};

    // An empty cached name counts as none.
    const QString senderName =
        sender.displayName && !sender.displayName->isEmpty() ? *sender.displayName : preview.senderName;

    PushNotificationText text;
    if (!preview.isGroup) {
        text.title = senderName;
    } else {
        QString groupTitle = QStringLiteral("群聊");
        const QString localName =
            account.conversationNames ? account.conversationNames->value(preview.conversationID.hex()) : QString();
        if (!localName.isEmpty())
            groupTitle = localName;
        else if (preview.groupName && !preview.groupName->isEmpty())
            groupTitle = *preview.groupName;
        text.title = groupTitle;
        text.subtitle = senderName;
    }
    // Under the names policy a group message still shows group and sender, but its body is the
    // neutral text. Otherwise only an absent body gets the kind text: kind 2 without a body shows
    // "[图片]".
    text.body = account.previewPolicy == Policy::names ? hiddenBody : preview.body.value_or(kindText(preview.kind));
    return text;
}

} // namespace tessarin
