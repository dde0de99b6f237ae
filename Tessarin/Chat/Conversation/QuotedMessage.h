#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QHash>

#include <optional>

namespace tessarin {

// What a reply's quote shows of the message it quotes, while that message is loaded: the reply
// is drawn again when it changes (a recall) and when it comes into or leaves the window.
struct QuotedMessage {
    MessageID msgID;
    UserID senderUserID;
    QString kind;
    std::optional<QString> body;
    std::optional<QByteArray> payload;
    bool recalled = false;

    static QuotedMessage of(const MessageRecord& message);
    friend bool operator==(const QuotedMessage&, const QuotedMessage&) = default;
};

// The id of the message that `message` quotes, or none (no quote, or one whose id is no id).
std::optional<MessageID> quotedMessageID(const MessageRecord& message);

// The loaded messages by id for the replies among them; indexed only when a reply first asks.
template <typename Messages>
class QuotedMessages {
public:
    explicit QuotedMessages(const Messages& messages) : m_messages(messages) {}

    std::optional<QuotedMessage> find(const std::optional<MessageID>& id)
    {
        if (!id)
            return std::nullopt;
        if (!m_indexed) {
            m_indexed = true;
            m_index.reserve(qsizetype(m_messages.size()));
            for (const MessageRecord& message : m_messages)
                m_index.insert(message.msgID, &message);
        }
        const MessageRecord* found = m_index.value(*id);
        return found ? std::optional(QuotedMessage::of(*found)) : std::nullopt;
    }

private:
    const Messages& m_messages;
    QHash<MessageID, const MessageRecord*> m_index;
    bool m_indexed = false;
};

} // namespace tessarin
