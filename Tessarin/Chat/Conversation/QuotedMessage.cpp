#include "Tessarin/Chat/Conversation/QuotedMessage.h"

#include "Tessarin/Chat/Bubbles/PayloadFields.h"

namespace tessarin {

QuotedMessage QuotedMessage::of(const MessageRecord& message)
{
    return {message.msgID, message.senderUserID, message.kind, message.body, message.payload, message.recalled};
}

std::optional<MessageID> quotedMessageID(const MessageRecord& message)
{
    if (!message.payload)
        return std::nullopt;
    // Most payloads quote nothing: only one that names a quote, or may name it in escapes (our
    // own encoder writes none outside control characters), is decoded.
    const QByteArray& bytes = *message.payload;
    if (!bytes.contains("quote") && !bytes.contains("\\u"))
        return std::nullopt;
    const std::optional<MessagePayload> payload = decodedPayload(bytes);
    if (!payload || !payload->quote)
        return std::nullopt;
    return optionalID<MessageID>(payload->quote->mid);
}

} // namespace tessarin
