/*
 * Holds the plain values ChatView's methods work on: the composer's draft with its attachments,
 * quote and mentions, the timeline's scrolling, and which sheets and confirmations are showing.
 * Nothing here signals a change, so methods that write a value call render() where it has to show.
 */
#pragma once

#include "Tessarin/Chat/Composer/ComposerAttachmentDraft.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace tessarin {

// The conversation page's own state, made once per page. The objects it works with
// (viewport, selection, row states) live beside it in the page.
struct ChatViewState {
    QString draft;
    bool draftLoaded = false;
    ComposerAttachmentDraft attachmentDraft;
    // True from send() taking the text until its save ends; send() does nothing meanwhile.
    bool stagingMessage = false;
    std::optional<MessageRecord> quoting;
    QSet<UserID> mentionedUsers;
    QHash<UserID, QString> mentionNames;
    bool mentionDismissed = false;
    std::optional<UserID> selectedMention;
    std::optional<ChatTimelineScrollRequest> timelineScrollRequest;
    bool showingSafetyNumber = false;
    std::optional<QUuid> recordingRequestID;
    std::optional<QString> recordingError;
    bool showingChatInfo = false;
    bool showingNewGroup = false;
    bool confirmingClearHistory = false;
    bool showingScreenshotSettings = false;
    bool showingAddMembers = false;
    bool showingFileImporter = false;
    bool isDropTarget = false;
    bool composerFocused = false;
    bool followLatest = true;
    // Set while a single message's deletion awaits confirmation; confirmDelete() takes it out.
    std::optional<MessageRecord> deleteTarget;
    std::optional<MessageRecord> remindTarget;
    bool confirmingBatchDelete = false;
    bool showingBatchMore = false;
};

} // namespace tessarin
