/*
 * Keeps the composed sentence of each notice under its message id, next to the node it came from,
 * so it can be composed again without the window's list.
 */
#include "Tessarin/Chat/Conversation/GroupNoticeLines.h"

namespace tessarin {

GroupNoticeLines::Line GroupNoticeLines::lineOf(const ConversationTimeline::Node& node) const
{
    // The node must have a notice.
    return {node, m_compose(*node->notice).value_or(QString())};
}

void GroupNoticeLines::replace(const ConversationTimeline::Nodes& nodes)
{
    QHash<MessageID, Line> lines;
    for (const ConversationTimeline::Node& node : nodes) {
        if (!node->notice)
            continue;
        const MessageID& id = node->entry.message.msgID;
        const auto kept = m_lines.constFind(id);
        // The same pointer means the same notice, as timelineNodes reuses a node only while its
        // message is unchanged; notices missing from `nodes` go with the old table.
        lines.insert(id, kept != m_lines.cend() && kept->node == node ? *kept : lineOf(node));
    }
    m_lines = std::move(lines);
}

void GroupNoticeLines::add(const ConversationTimeline::Nodes& nodes)
{
    for (const ConversationTimeline::Node& node : nodes) {
        if (node->notice)
            m_lines.insert(node->entry.message.msgID, lineOf(node));
    }
}

void GroupNoticeLines::setWriting(size_t writing)
{
    if (m_writing == writing)
        return;
    const bool first = !m_writing;
    m_writing = writing;
    if (first)
        return; // the lines there are were composed with it
    for (Line& line : m_lines)
        line = lineOf(line.node);
}

} // namespace tessarin
