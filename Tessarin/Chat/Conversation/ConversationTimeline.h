#pragma once

#include "Tessarin/Chat/Conversation/ChatTimelineEntry.h"
#include "Tessarin/Chat/Conversation/QuotedMessage.h"
#include "Tessarin/Chat/Timeline/NativeChatTimeline.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <QList>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessarin {

// A scroll command of the conversation page, performed once per token: centre an entry, or go
// to the bottom.
struct ChatTimelineScrollRequest {
    QUuid token = QUuid::createUuid();
    std::optional<ChatTimelineEntry::ID> item; // none: the bottom
    bool animated = false;
};

// One entry of the page with its row's id, built once: an unchanged entry is handed over again
// as the same node, so an update costs nothing per unchanged entry but a copy. The timeline's
// item for it is made as it is handed over (its keys hold the node).
struct ConversationTimelineNode {
    explicit ConversationTimelineNode(ChatTimelineEntry entry, std::optional<MessageID> quotedID = std::nullopt,
                                      std::optional<QuotedMessage> quoted = std::nullopt);
    ChatTimelineEntry entry;
    QString id; // the timeline's row id
    std::optional<GroupNotice> notice; // of a group notice, read from its payload
    QList<UserID> noticeUsers; // everyone a group notice names
    // Of a message row: the message it quotes, and that message as loaded when the node was made.
    std::optional<MessageID> quotedID;
    std::optional<QuotedMessage> quoted;
};

// A row's render and measure keys: the node the row was made from, equal to another node's
// when what the row draws (render) or what its height depends on (measure) is the same. They
// fit in the QVariant itself: a copy of those fields of every message cost a few hundred bytes
// a row.
struct ConversationRenderKey {
    std::shared_ptr<const ConversationTimelineNode> node;
    friend bool operator==(const ConversationRenderKey& a, const ConversationRenderKey& b);
};
struct ConversationMeasureKey {
    std::shared_ptr<const ConversationTimelineNode> node;
    friend bool operator==(const ConversationMeasureKey& a, const ConversationMeasureKey& b);
};

// The timeline over the conversation's entries: keeps the page's inputs and hands them to the
// timeline as one set whenever one of them changes.
class ConversationTimeline : public NativeChatTimeline {
    Q_OBJECT
public:
    using Node = std::shared_ptr<const ConversationTimelineNode>;
    using Nodes = QList<Node>;
    // `previous`: the row's former widget or one of a row of the same content kind no longer
    // shown (or null), to be updated in place and returned, or left for a new one.
    using RowBuilder = std::function<QWidget*(const ChatTimelineEntry& entry, QWidget* previous)>;
    // A page at either end: fresh nodes in front of and after the earlier ones, the first
    // `droppedFront` earlier ones gone.
    struct Join {
        Nodes older;
        int droppedFront = 0;
        Nodes newer;
    };

    explicit ConversationTimeline(QWidget* parent = nullptr);

    void setRowBuilder(RowBuilder builder);
    void setItems(const std::vector<ChatTimelineEntry>& items);
    void setNodes(Nodes nodes);
    // Costs only the join's own nodes, however many there are.
    void joinNodes(const Join& join);
    void setContentRevision(size_t revision);
    void setMaximumRowWidth(double width);
    void setScrollRequest(const std::optional<ChatTimelineScrollRequest>& request);
    void setFollowsTail(bool follows);

    const Nodes& nodes() const { return m_nodes; }
    QWidget* rowWidget(const ChatTimelineEntry::ID& id) const;
    bool isNearBottom() const;

    static QString itemID(const ChatTimelineEntry::ID& id);

signals:
    // After a scroll by the user: whether it ended near the bottom.
    void userScrolled(bool nearBottom);
    // First visible entry and one past the last; only when it changed and not empty.
    void visibleRangeChanged(int lower, int upper);

private:
    // Hands the timeline the current inputs with the same items again.
    void push();

    TimelineInputs m_inputs; // all but the items
    Nodes m_nodes;
    RowBuilder m_rowBuilder;
};

// The page's nodes for a new message window, reusing the nodes of the earlier window
// `previous` for every message that did not change, so their rows keep what they built.
struct ConversationTimelineNodes {
    ConversationTimeline::Nodes nodes;
    QList<MessageID> dropped; // messages of `previous` that left the window
};
ConversationTimelineNodes timelineNodes(const std::deque<MessageRecord>& messages,
                                        const ConversationTimeline::Nodes& previous);
// The same when the window only grew by `older` messages in front of the earlier ones and
// `newer` after them, which moved over unchanged: the earlier nodes stay as they are.
ConversationTimeline::Join joinedTimelineNodes(const std::deque<MessageRecord>& messages, int older, int newer,
                                               const ConversationTimeline::Nodes& previous);
// Puts `join` into `nodes` in place.
void joinTimelineNodes(ConversationTimeline::Nodes& nodes, const ConversationTimeline::Join& join);

} // namespace tessarin

Q_DECLARE_TYPEINFO(tessarin::ConversationRenderKey, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(tessarin::ConversationMeasureKey, Q_RELOCATABLE_TYPE);
