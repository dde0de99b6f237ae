#pragma once

#include "Tessarin/Chat/Timeline/TimelineRowAlignment.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QHash>

#include <optional>
#include <vector>

namespace tessarin {

// Where a row narrower than the timeline sits.

// One item of the conversation timeline: a message, or the time separator in front of it.
struct ChatTimelineEntry {
    // A separator and the message it precedes share the message id but never collide.
    struct ID {
        enum class Kind { time = 0, message = 1 };
        Kind kind = Kind::message;
        MessageID messageID;
        friend bool operator==(const ID&, const ID&) = default;
    };

    // Everything a row draws: a change draws the row again.
    struct Revision {
        std::optional<QString> body;
        std::optional<QByteArray> payload;
        MessageState state = MessageState::pending;
        QString kind;
        bool recalled = false;
        bool verified = false;
        bool outgoing = false;
        qint64 sentAt = 0;
        qint64 receivedAt = 0;
        std::optional<qint64> envID;
        std::optional<MessageID> replyTo;
        std::optional<QString> mentions;
        friend bool operator==(const Revision&, const Revision&) = default;
    };

    // Everything a row's height depends on: a change measures the row again.
    struct LayoutRevision {
        std::optional<QString> body;
        std::optional<QByteArray> payload;
        QString kind;
        bool recalled = false;
        bool outgoing = false;
        std::optional<MessageID> replyTo;
        friend bool operator==(const LayoutRevision&, const LayoutRevision&) = default;
    };

    MessageRecord message; // for a separator, the message that follows it
    bool isTimeSeparator = false;

    ID id() const;
    Revision revision() const;
    LayoutRevision layoutRevision() const;
    TimelineRowAlignment alignment() const;
    double estimatedHeight() const;
    // Message rows of one direction can take over each other's widgets (the row puts its bubble
    // on its own side); so can separators, and group notices, each only among their own.
    int contentKind() const;
    // Among rows of one kind, what keeps most of a row's widgets for another: a text keeps its
    // text view, an attachment's content its views.
    int contentShape() const;

    friend bool operator==(const ChatTimelineEntry&, const ChatTimelineEntry&) = default;
};

size_t qHash(const ChatTimelineEntry::ID& id, size_t seed = 0) noexcept;
size_t qHash(const ChatTimelineEntry::Revision& revision, size_t seed = 0) noexcept;
size_t qHash(const ChatTimelineEntry::LayoutRevision& revision, size_t seed = 0) noexcept;

// Whether a separator goes in front of `message`: it is the first one (`previous` none) or sent
// more than 300 seconds after `previous`.
bool needsTimeSeparator(const MessageRecord* previous, const MessageRecord& message);

// The window's entries in order: a separator in front of the first message and of every
// message sent more than 300 seconds after the one before it.
std::vector<ChatTimelineEntry> buildTimelineEntries(const std::vector<MessageRecord>& messages);

} // namespace tessarin
