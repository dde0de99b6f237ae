#include "Tessarin/Chat/Conversation/ConversationTimeline.h"

#include "Tessarin/Chat/Conversation/TimelinePresentation.h"
#include "Tessarin/Chat/Timeline/TimelineRowHost.h"
#include "Tessarin/Shell/HoverScrollThumb.h"

namespace tessarin {

ConversationTimelineNode::ConversationTimelineNode(ChatTimelineEntry value)
    : entry(std::move(value)),
      item{ConversationTimeline::itemID(entry.id()), QVariant::fromValue(entry.revision()),
           QVariant::fromValue(entry.layoutRevision()), entry.alignment(), entry.estimatedHeight()},
      noticeUsers(entry.isTimeSeparator ? QList<UserID>() : tessarin::noticeUsers(entry.message))
{
}

ConversationTimeline::ConversationTimeline(QWidget* parent) : NativeChatTimeline(parent)
{
    m_inputs.maximumRowWidth = 552;
    m_inputs.onUserScroll = [this](bool nearBottom) { emit userScrolled(nearBottom); };
    m_inputs.onVisibleRange = [this](int lower, int upper) { emit visibleRangeChanged(lower, upper); };
}

QString ConversationTimeline::itemID(const ChatTimelineEntry::ID& id)
{
    return (id.kind == ChatTimelineEntry::ID::Kind::time ? QStringLiteral("t:") : QStringLiteral("m:")) +
           id.messageID.hex();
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
    QList<TimelineItem> rows;
    rows.reserve(m_nodes.size());
    for (const Node& node : std::as_const(m_nodes))
        rows.append(node->item);
    m_inputs.items = std::move(rows);
    push();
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
    return contentHeight() - scrollOffset() - visibleHeight() <= HoverScrollThumb::nearBottom;
}

// Updates are coalesced by the timeline, so every setter can hand over the whole set. The row
// builder reads the nodes the items came from: a later change of the page's nodes leaves the
// set already handed over alone.
void ConversationTimeline::push()
{
    m_inputs.row = [nodes = m_nodes, builder = m_rowBuilder](int index, QWidget*) -> QWidget* {
        return builder ? builder(nodes[index]->entry) : new QWidget;
    };
    scheduleUpdate(m_inputs);
}

} // namespace tessarin
