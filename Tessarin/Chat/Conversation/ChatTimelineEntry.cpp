/*
 * Turns message records into timeline rows and derives the values that tell one row, or one state
 * of a row, from another. buildTimelineEntries() copies each record into an entry, and into a
 * second one where needsTimeSeparator() asks for a separator. As a separator carries a whole
 * message, the methods that sort rows by look test isTimeSeparator before they read the message.
 */
#include "Tessarin/Chat/Conversation/ChatTimelineEntry.h"

#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

namespace tessarin {

namespace {
constexpr qint64 separatorGapMilliseconds = 300'000;

template <typename T>
size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    using ::qHash;
    // Presence goes into the seed first, so an absent value and a present but empty one take
    // different paths: none hashes 0, an empty string hashes 1 and then itself.
    return value ? qHash(*value, ::qHash(1, seed)) : ::qHash(0, seed);
}
} // namespace

ChatTimelineEntry::ID ChatTimelineEntry::id() const
{
    return {isTimeSeparator ? ID::Kind::time : ID::Kind::message, message.msgID};
}

ChatTimelineEntry::Revision ChatTimelineEntry::revision() const
{
    return {message.body,     message.payload,    message.state, message.kind,    message.recalled,
            message.verified, message.outgoing,   message.sentAt, message.receivedAt, message.envID,
            message.replyTo,  message.mentions};
}

ChatTimelineEntry::LayoutRevision ChatTimelineEntry::layoutRevision() const
{
    // A message that only changes its state, times or verified flag gets a new revision() but the
    // same value here, so it is drawn again without being measured again.
    return {message.body, message.payload, message.kind, message.recalled, message.outgoing, message.replyTo};
}

TimelineRowAlignment ChatTimelineEntry::alignment() const
{
    // Tested before the direction: a separator in front of an outgoing message would otherwise go
    // to the trailing side.
    if (isTimeSeparator || isGroupNotice(message))
        return TimelineRowAlignment::center;
    return message.outgoing ? TimelineRowAlignment::trailing : TimelineRowAlignment::leading;
}

double ChatTimelineEntry::estimatedHeight() const { return isTimeSeparator ? 28.0 : 56.0; }

int ChatTimelineEntry::contentKind() const
{
    if (isTimeSeparator)
        return 3;
    if (isGroupNotice(message))
        return 4;
    return message.outgoing ? 2 : 1;
}

int ChatTimelineEntry::contentShape() const
{
    // Recall outranks the kind: a recalled image gives 0, not 2.
    if (message.recalled)
        return 0;
    if (message.kind == QLatin1String("text"))
        return 1;
    if (message.kind == QLatin1String("image"))
        return 2;
    return 3;
}

size_t qHash(const ChatTimelineEntry::ID& id, size_t seed) noexcept
{
    return qHash(id.messageID, ::qHash(int(id.kind), seed));
}

size_t qHash(const ChatTimelineEntry::Revision& r, size_t seed) noexcept
{
    seed = hashOptional(r.body, seed);
    seed = hashOptional(r.payload, seed);
    // Equal revisions must hash alike and the comparison is memberwise, so a field added to the
    // struct belongs in this chain too.
    seed = qHashMulti(seed, int(r.state), r.kind, r.recalled, r.verified, r.outgoing, r.sentAt, r.receivedAt);
    seed = hashOptional(r.envID, seed);
    seed = hashOptional(r.replyTo, seed);
    return hashOptional(r.mentions, seed);
}

size_t qHash(const ChatTimelineEntry::LayoutRevision& r, size_t seed) noexcept
{
    seed = hashOptional(r.body, seed);
    seed = hashOptional(r.payload, seed);
    seed = qHashMulti(seed, r.kind, r.recalled, r.outgoing);
    return hashOptional(r.replyTo, seed);
}

bool needsTimeSeparator(const MessageRecord* previous, const MessageRecord& message)
{
    // Strictly more: after a message sent at 1,000,000, one at 1,300,000 gets no separator and one
    // at 1,300,001 does. An earlier sentAt gives a negative gap and no separator.
    return !previous || message.sentAt - previous->sentAt > separatorGapMilliseconds;
}

std::vector<ChatTimelineEntry> buildTimelineEntries(const std::vector<MessageRecord>& messages)
{
    std::vector<ChatTimelineEntry> entries;
    // Room for the worst case, a separator in front of each message.
    entries.reserve(messages.size() * 2);
    const MessageRecord* previous = nullptr;
    for (const MessageRecord& message : messages) {
        if (needsTimeSeparator(previous, message))
            entries.push_back({message, true});
        entries.push_back({message, false});
        // The gap is measured from the last message, not the last separator: messages at 0,
        // 200,000 and 400,000 ms get just the first separator. The pointer goes into the caller's
        // vector, so growth of entries can't invalidate it.
        previous = &message;
    }
    return entries;
}

} // namespace tessarin
