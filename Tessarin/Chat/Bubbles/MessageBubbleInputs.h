#pragma once

#include "Tessarin/Attachments/AttachmentSaveItem.h"
#include "Tessarin/Chat/Bubbles/DelayScheduler.h"
#include "Tessarin/Chat/Bubbles/MessageRowState.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QHash>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace tessarin {

class AppModel;
class AppPreferences;
class LocalImageThumbnailLoader;
class ProfileAvatarStore;
class TranslationService;
class VoicePlayback;

// What the conversation page hands one message row.
struct MessageBubbleInputs {
    MessageRecord message;
    QString senderName;
    std::shared_ptr<MessageRowState> rowState;
    QHash<BlobID, AttachmentRecord> attachments;
    std::function<std::optional<QUrl>(const AttachmentRecord&)> localURL;
    std::function<std::optional<QUrl>(const AttachmentRecord&)> previewURL;
    std::function<void(const MessageRecord&)> onQuote;
    std::function<void(const BlobID&)> onOpenImage;
    std::function<void(const QUrl&)> onOpenAttachment;
    std::function<void(const QUrl&)> onRevealAttachment;
    std::function<void(const BlobID&, const QString& fileName, const MessageRecord&)> onPreviewAttachment;
    // Whether the page can preview documents; videos always preview, in the media gallery.
    bool hasDocumentPreview = false;
    std::function<void(const BlobID&)> onRetryAttachment;
    std::function<void(const MessageRecord&)> onDelete;
    std::function<void(const MessageRecord&)> onRemind;
    std::function<void(const MessageRecord&)> onReadAloud;
    std::function<void(const MessageRecord&)> onSelect;
    bool selectionActive = false;
    // False while a send to the conversation is refused (the user is no longer in the group):
    // a failed message then offers no retry.
    bool retryAllowed = true;
    // The page's voice messages, which play one at a time.
    std::shared_ptr<VoicePlayback> voicePlayback;
};

// The services a bubble reaches beyond its row: the parts of other screens it opens and the
// model operations of later subsystems. Each has a production default; tests record calls.
struct MessageBubbleServices {
    std::function<void(const MessageRecord&)> favorite;
    // The model operations a bubble starts and does not wait for.
    std::function<void(const MessageID&, const ConversationID&)> recall;
    std::function<void(const MessageID&)> deliver;
    std::function<void(const BlobID&)> markViewed;
    std::function<void(const UserID&)> startCall;
    std::function<bool()> callInProgress;
    // Calls `changed` whenever callInProgress may have changed, for as long as `context` lives.
    std::function<void(QObject* context, std::function<void()> changed)> watchCalls;
    std::function<void(const QList<MessageRecord>&)> forward;
    std::function<void(const QList<AttachmentSaveItem>&)> saveAs;
    // Shows the recall confirmation and returns at once; `confirmed` runs when "撤回" is pressed.
    // The confirmation must not belong to the bubble: a receipt can rebuild the row meanwhile.
    std::function<void(QWidget* parent, std::function<void()> confirmed)> confirmRecall;
    std::function<void(const QString&)> copyText;
    // Opens the profile popover of the avatar: the own profile, a contact's card, or an empty one.
    std::function<void(QWidget* anchor, const MessageRecord&, const std::optional<ContactRecord>&)> showProfile;
};

// What a bubble reads from its surroundings.
struct MessageBubbleEnvironment {
    AppModel* model = nullptr;
    const AppPreferences* preferences = nullptr;
    double textScale = 1.0;
    bool compactWindow = false;
    std::shared_ptr<DelayScheduler> scheduler;
    // Milliseconds since 1970, for the recall window.
    std::function<qint64()> now;
    MessageBubbleServices services;
    std::shared_ptr<TranslationService> translation;
    // Makes the pictures of image messages; none: they keep their placeholder.
    LocalImageThumbnailLoader* thumbnails = nullptr;
    // Holds the senders' avatars; none: the defaults of the names show.
    ProfileAvatarStore* avatarStore = nullptr;

    // Fills every absent service and clock with its production default.
    MessageBubbleEnvironment completed() const;
};

} // namespace tessarin
