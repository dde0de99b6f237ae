/*
 * Turns the conversation's entries into items of the native timeline and hands them over together
 * with the page's other inputs. A fresh list goes through setNodes as complete items, a page at
 * either end through joinNodes as a join, and other changes through push, which sends an empty
 * join so that the items stay. m_inputs holds neither items nor join, so each call copies it and
 * fills in its own part. When a row is needed, the timeline calls back with an index and the row
 * builder gets that item's entry.
 */
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"

#include "Tessarin/Chat/Conversation/TimelinePresentation.h"
#include "Tessarin/Chat/Timeline/TimelineRowHost.h"
#include "Tessarin/Design/HoverScrollThumb.h"

#include <QStringBuilder>

namespace tessarin {

// Members are set in the order the header declares them: id and notice read entry, and noticeUsers
// reads notice, so entry must stay first and notice ahead of noticeUsers. A time separator gets no
// notice even when its message is one, so a notice is not counted twice.
ConversationTimelineNode::ConversationTimelineNode(ChatTimelineEntry value, std::optional<MessageID> quotedMessage,
                                                   std::optional<QuotedMessage> quotedAs)
    : entry(std::move(value)),
      id(ConversationTimeline::itemID(entry.id())),
      notice(entry.isTimeSeparator ? std::nullopt : groupNotice(entry.message)),
      noticeUsers(notice ? tessarin::noticeUsers(*notice) : QList<UserID>()),
      quotedID(std::move(quotedMessage)),
      quoted(std::move(quotedAs))
{
}

bool operator==(const ConversationRenderKey& a, const ConversationRenderKey& b)
{
    // A reply draws what it quotes too.
    return a.node == b.node
           || (a.node && b.node && a.node->entry.revision() == b.node->entry.revision()
               && a.node->quoted == b.node->quoted);
}

// Leaves out `quoted`, which the render key compares: when only the quoted message changes, the
// reply is drawn again but keeps its measured height.
bool operator==(const ConversationMeasureKey& a, const ConversationMeasureKey& b)
{
    return a.node == b.node
           || (a.node && b.node && a.node->entry.layoutRevision() == b.node->entry.layoutRevision());
}

ConversationTimeline::ConversationTimeline(QWidget* parent) : NativeChatTimeline(parent)
{
    m_inputs.maximumRowWidth = 552;
    m_inputs.onUserScroll = [this](bool nearBottom) { emit userScrolled(nearBottom); };
    m_inputs.onVisibleRange = [this](int lower, int upper) { emit visibleRangeChanged(lower, upper); };
    // The row builder reads the node an item came from: a later change of the page's nodes
    // leaves the items already handed over alone.
    m_inputs.row = [this](int index, QWidget* previous) -> QWidget* {
        // The cast holds because itemsOf puts the node itself in `source`.
        const auto* node = static_cast<const ConversationTimelineNode*>(item(index).source.get());
        return m_rowBuilder && node ? m_rowBuilder(node->entry, previous) : new QWidget;
    };
}

namespace {
QList<TimelineItem> itemsOf(const ConversationTimeline::Nodes& nodes)
{
    QList<TimelineItem> items;
    items.reserve(nodes.size());
    for (const ConversationTimeline::Node& node : nodes) {
        const ChatTimelineEntry& entry = node->entry;
        items.append(TimelineItem{node->id, QVariant::fromValue(ConversationRenderKey{node}),
                                  QVariant::fromValue(ConversationMeasureKey{node}), entry.alignment(),
                                  entry.estimatedHeight(), node, entry.contentKind(), entry.contentShape()});
    }
    return items;
}
} // namespace

// The prefix keeps a separator and the message it stands above apart, as both carry the same
// message id: for hex ab12 the rows are t:ab12 and m:ab12.
QString ConversationTimeline::itemID(const ChatTimelineEntry::ID& id)
{
    // Built at its length: one for every row, kept as long as the row.
    return (id.kind == ChatTimelineEntry::ID::Kind::time ? QStringLiteral("t:") : QStringLiteral("m:"))
           % id.messageID.hex();
}

void ConversationTimeline::setRowBuilder(RowBuilder builder)
{
    m_rowBuilder = std::move(builder);
    push();
}

void ConversationTimeline::setItems(const std::vector<ChatTimelineEntry>& items)
{
    Nodes nodes;
    nodes.reserve(qsizetype(items.size()));
    for (const ChatTimelineEntry& entry : items)
        nodes.append(std::make_shared<const ConversationTimelineNode>(entry));
    setNodes(std::move(nodes));
}

void ConversationTimeline::setNodes(Nodes nodes)
{
    m_nodes = std::move(nodes);
    TimelineInputs inputs = m_inputs;
    inputs.items = itemsOf(m_nodes);
    scheduleUpdate(std::move(inputs));
}

void ConversationTimeline::joinNodes(const Join& join)
{
    // m_nodes must go through the same join as the timeline's items, or nodes() and the rows would
    // no longer match.
    joinTimelineNodes(m_nodes, join);
    TimelineInputs inputs = m_inputs;
    inputs.join = TimelineItemJoin{itemsOf(join.older), join.droppedFront, itemsOf(join.newer)};
    scheduleUpdate(std::move(inputs));
}

void ConversationTimeline::setContentRevision(size_t revision)
{
    const QVariant value = QVariant::fromValue(quint64(revision));
    if (m_inputs.contentRevision == value)
        return;
    m_inputs.contentRevision = value;
    push();
}

void ConversationTimeline::setMaximumRowWidth(double width)
{
    m_inputs.maximumRowWidth = width;
    push();
}

void ConversationTimeline::setScrollRequest(const std::optional<ChatTimelineScrollRequest>& request)
{
    if (!request)
        m_inputs.scrollRequest.reset();
    else
        m_inputs.scrollRequest = TimelineScrollRequest{
            request->token,
            request->item ? TimelineScrollRequest::Destination::item(itemID(*request->item))
                          : TimelineScrollRequest::Destination::bottom(),
            request->animated};
    push();
}

void ConversationTimeline::setFollowsTail(bool follows)
{
    m_inputs.followsTail = follows;
    push();
}

QWidget* ConversationTimeline::rowWidget(const ChatTimelineEntry::ID& id) const
{
    return hostFor(itemID(id));
}

bool ConversationTimeline::isNearBottom() const
{
    // This is what is left below the viewport: with content 2000, offset 1300 and a visible height
    // of 600 it is 100, which counts as near when the limit is at least 100.
    return contentHeight() - scrollOffset() - visibleHeight() <= HoverScrollThumb::nearBottom;
}

// Updates are coalesced by the timeline, so every setter can hand over the whole set.
void ConversationTimeline::push()
{
    TimelineInputs inputs = m_inputs;
    inputs.join.emplace();
    scheduleUpdate(std::move(inputs));
}


} // namespace tessarin
