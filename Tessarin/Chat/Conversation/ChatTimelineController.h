#pragma once

#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Chat/Conversation/GroupNoticeLines.h"
#include "Tessarin/Chat/Conversation/TimelinePresentation.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>

class QKeyEvent;

namespace tessarin {

class ChatMessageRow;
class ChatRowContext;
class MacMessageSelection;
class MessageRowStateStore;
class MessageWindowPlace;
struct ChatPageContext;

// The conversation page's timeline: its entries over the model's message window, the rows
// built for them, follow-latest, back to latest, paging, the whole conversation's thumb and
// locating a message.
class ChatTimelineController : public QObject {
    Q_OBJECT
public:
    ChatTimelineController(ChatPageContext& page, MacMessageSelection* selection, QObject* parent = nullptr);

    ConversationTimeline* timeline() const { return m_timeline; }
    ChatRowContext* rowContext() const { return m_rowContext; }
    const ConversationTimeline::Nodes& entries() const;
    TimelinePresentation presentation() const;
    ChatMessageRow* row(const MessageID& id) const;
    // The group is known and healthy and the user is not among its members.
    bool isFormerGroupMember() const;

    // Follows the model from here on.
    void connectModel();
    // The model's window changed; true when a newer message than before arrived.
    bool messagesChanged();
    // What every row shows may have changed (names, scale, appearance, preferences).
    void refresh();
    void attachmentsChanged();

    void scrollToLatest(bool animated);
    void backToLatest();
    bool showsBackToLatest() const;
    bool showsLoadingIndicator() const;
    void handleUserScroll(bool nearBottom);
    void handleVisibleRange(int lower, int upper);
    void messagePageLoadingChanged();
    void wheelAgainstEdge(int wheelDelta);
    // Home and End of the whole conversation.
    bool navigateByKey(const QKeyEvent* event);
    // The thumb's drag beyond the held window.
    void jumpToFraction(double fraction);
    void runLocate();

private:
    QWidget* buildRow(const ChatTimelineEntry& entry, QWidget* previous);
    void lastMessageChanged();
    void setScrollRequest(std::optional<ChatTimelineScrollRequest> request);
    void showMessageAt(qint64 position);
    void showWindowPlace();

    ChatPageContext& m_page;
    MessageRowStateStore* m_rowStates;
    ChatRowContext* m_rowContext;
    ConversationTimeline* m_timeline;
    MessageWindowPlace* m_windowPlace = nullptr;

    size_t m_messageCount = 0; // of the window the timeline's entries show
    // The visible range asked for a page while one was loading: asked again when it ends.
    bool m_pageWantedWhileLoading = false;
    QSet<UserID> m_noticeUsers; // everyone the window's group notices name
    GroupNoticeLines m_noticeLines;
    // The senders (and quoted senders) the rows have named, by the name they were drawn with.
    QHash<UserID, QString> m_rowNames;
    quint64 m_rowNamesRevision = 0;
    std::optional<MessageID> m_lastMessageID;
    std::optional<qint64> m_lastEnvID;
    int m_attachmentsRevision = 0;
    quint64 m_locateGeneration = 0;
};

} // namespace tessarin
