/*
 * Defines the message states stored as integer codes and the check that reads them back.
 */
#pragma once

#include <QtGlobal>

#include <optional>
#include <type_traits>

namespace tessarin {

enum class MessageState : qint64 { pending = 0, sent = 1, delivered = 2, failed = 3 };

inline std::optional<MessageState> fromCode(std::type_identity<MessageState>, qint64 code)
{
    // A new state needs this bound raised, or its rows no longer read.
    if (code >= 0 && code <= 3)
        return MessageState(code);
    return std::nullopt;
}

} // namespace tessarin
