#include "Tessarin/Chat/Conversation/ConversationTimeline.h"

#include "Tessarin/Chat/Timeline/TimelineRowHost.h"
#include "Tessarin/Shell/HoverScrollThumb.h"

namespace tessarin {

ConversationTimeline::ConversationTimeline(QWidget* parent)
    : NativeChatTimeline(parent), m_entries(std::make_shared<const std::vector<ChatTimelineEntry>>())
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

void ConversationTimeline::setItems(std::vector<ChatTimelineEntry> items)
{
    m_entries = std::make_shared<const std::vector<ChatTimelineEntry>>(std::move(items));
    QList<TimelineItem> rows;
    rows.reserve(qsizetype(m_entries->size()));
    for (const ChatTimelineEntry& entry : *m_entries)
        rows.append(TimelineItem{itemID(entry.id()), QVariant::fromValue(entry.revision()),
                                 QVariant::fromValue(entry.layoutRevision()), entry.alignment(),
                                 entry.estimatedHeight()});
    m_inputs.items = std::move(rows);
    push();
}

void ConversationTimeline::setContentRevision(size_t revision)
{
    m_inputs.contentRevision = QVariant::fromValue(quint64(revision));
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

// Updates are coalesced by the timeline, so every setter can hand over the whole set.
void ConversationTimeline::push()
{
    m_inputs.row = [entries = m_entries, builder = m_rowBuilder](int index, QWidget*) -> QWidget* {
        return builder ? builder((*entries)[size_t(index)]) : new QWidget;
    };
    scheduleUpdate(m_inputs);
}

} // namespace tessarin
