/*
 * Builds the timeline's nodes from a window of messages: one node per message and, where
 * needsTimeSeparator asks for it, a separator node ahead of it. timelineNodes walks the new window
 * beside the earlier nodes and hands back the old pointer where nothing changed, which lets the
 * row keys compare equal at once. When the window only grew at its ends, joinedTimelineNodes makes
 * nodes for the new messages alone, and joinTimelineNodes then splices them into the kept list.
 */
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"

#include <algorithm>
#include <tuple>

namespace tessarin {

namespace {
bool before(const MessageRecord& a, const MessageRecord& b)
{
    return std::tie(a.sentAt, a.msgID) < std::tie(b.sentAt, b.msgID);
}

using WindowQuotes = QuotedMessages<std::deque<MessageRecord>>;

ConversationTimeline::Node nodeOf(const MessageRecord& message, bool separator, WindowQuotes& quotes)
{
    if (separator)
        return std::make_shared<const ConversationTimelineNode>(ChatTimelineEntry{message, true});
    std::optional<MessageID> quotedID = quotedMessageID(message);
    std::optional<QuotedMessage> quoted = quotes.find(quotedID);
    return std::make_shared<const ConversationTimelineNode>(ChatTimelineEntry{message, false}, std::move(quotedID),
                                                            std::move(quoted));
}

// Fresh nodes for messages[first, last), the message before `first` deciding the first separator.
void appendFresh(ConversationTimeline::Nodes& nodes, const std::deque<MessageRecord>& messages, size_t first,
                 size_t last, WindowQuotes& quotes)
{
    for (size_t i = first; i < last; ++i) {
        if (needsTimeSeparator(i > 0 ? &messages[i - 1] : nullptr, messages[i]))
            nodes.append(nodeOf(messages[i], true, quotes));
        nodes.append(nodeOf(messages[i], false, quotes));
    }
}
} // namespace

ConversationTimelineNodes timelineNodes(const std::deque<MessageRecord>& messages,
                                        const ConversationTimeline::Nodes& previous)
{
    ConversationTimelineNodes result;
    result.nodes.reserve(qsizetype(messages.size()) * 2);
    // Both lists are in (sentAt, msgID) order: one walk pairs each message with its old nodes.
    qsizetype j = 0;
    const qsizetype oldCount = previous.size();
    // Passes over old nodes that sort before the message and so have no partner in the new window.
    // Separators are not reported, since a dropped message would otherwise be listed twice.
    auto skipTo = [&](const MessageRecord& message) {
        while (j < oldCount && before(previous[j]->entry.message, message)) {
            if (!previous[j]->entry.isTimeSeparator)
                result.dropped.append(previous[j]->entry.message.msgID);
            ++j;
        }
    };
    WindowQuotes quotes(messages);
    // Moves past the old node once id and kind match, even if it can't be reused, so a changed
    // message gets a fresh node and is not listed as dropped. Without a match j stays: when a
    // message gains a separator, its old message node still waits for the second call.
    auto take = [&](const MessageRecord& message, bool separator) -> ConversationTimeline::Node {
        if (j < oldCount && previous[j]->entry.message.msgID == message.msgID
            && previous[j]->entry.isTimeSeparator == separator) {
            ConversationTimeline::Node old = previous[j++];
            // A reply stays as it was only while what it quotes does.
            if (old->entry.message == message && (!old->quotedID || old->quoted == quotes.find(old->quotedID)))
                return old;
        }
        return nodeOf(message, separator, quotes);
    };
    for (size_t i = 0; i < messages.size(); ++i) {
        const MessageRecord& message = messages[i];
        skipTo(message);
        const bool separator = needsTimeSeparator(i > 0 ? &messages[i - 1] : nullptr, message);
        if (separator)
            result.nodes.append(take(message, true));
        else if (j < oldCount && previous[j]->entry.isTimeSeparator && previous[j]->entry.message.msgID == message.msgID)
            ++j; // its separator is gone
        result.nodes.append(take(message, false));
    }
    for (; j < oldCount; ++j) {
        if (!previous[j]->entry.isTimeSeparator)
            result.dropped.append(previous[j]->entry.message.msgID);
    }
    return result;
}

ConversationTimeline::Join joinedTimelineNodes(const std::deque<MessageRecord>& messages, int older, int newer,
                                               const ConversationTimeline::Nodes& previous)
{
    ConversationTimeline::Join join;
    // `older` and `newer` together must not exceed the window, as the count is unsigned. With 50
    // messages, 20 older and 5 newer, 25 are held: fresh nodes cover 0 to 19 and 45 to 49, and the
    // separator check compares 19 with 20.
    const size_t held = messages.size() - size_t(older) - size_t(newer);
    WindowQuotes quotes(messages);
    appendFresh(join.older, messages, 0, size_t(older), quotes);
    // The first earlier message lost its separator when the new one before it is close enough.
    if (older > 0 && held > 0 && !previous.isEmpty() && previous.front()->entry.isTimeSeparator
        && !needsTimeSeparator(&messages[size_t(older) - 1], messages[size_t(older)]))
        join.droppedFront = 1;
    appendFresh(join.newer, messages, size_t(older) + held, messages.size(), quotes);
    return join;
}

void joinTimelineNodes(ConversationTimeline::Nodes& nodes, const ConversationTimeline::Join& join)
{
    nodes.remove(0, std::clamp<qsizetype>(join.droppedFront, 0, nodes.size()));
    // Prepending one by one needs the reverse walk to leave `older` in its own order.
    for (auto it = join.older.crbegin(); it != join.older.crend(); ++it)
        nodes.prepend(*it);
    nodes.append(join.newer);
}

} // namespace tessarin
