#pragma once

#include "Tessarin/Chat/Composer/ComposerAttachmentDraft.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

namespace tessarin {

class DraftSaveQueue;
class PastedImageWriter;

// What a conversation page hands to the page that takes its place on the same conversation
// (the window crossed the compact width, the interface language changed): what is being
// written, with the conversation's draft writes still under way, and the pictures still being
// made files. Pasted files it still holds when dropped are removed, as an unsent draft's are,
// unless the clipboard names them.
struct ChatComposerHandover {
    explicit ChatComposerHandover(ConversationID conversation);
    ~ChatComposerHandover();
    ChatComposerHandover(const ChatComposerHandover&) = delete;
    ChatComposerHandover& operator=(const ChatComposerHandover&) = delete;

    ConversationID conversationID;
    std::optional<QString> draft; // none: the page had not loaded the stored draft yet
    ComposerAttachmentDraft attachments;
    std::optional<MessageRecord> quoting;
    QSet<UserID> mentionedUsers;
    QHash<UserID, QString> mentionNames;
    std::shared_ptr<DraftSaveQueue> draftSaving;
    // Pasted pictures a chip's 剪切 or 复制 put on the clipboard: their files stay while it names them.
    QList<QUrl> copiedFiles;
    // Last, so that it goes first: a picture that comes after the handover was dropped is not kept.
    std::unique_ptr<PastedImageWriter> pictures;

    // Takes over the pictures `from` still makes; they wait, ready, for the page that takes over.
    void carryPictures(PastedImageWriter& from);
};

} // namespace tessarin
