/*
 * Defines the conversation kinds and turns stored integers back into them; a code such as 2 gives
 * nothing.
 */
#pragma once

#include <QtGlobal>

#include <optional>
#include <type_traits>

namespace tessarin {

enum class ConversationKind : qint64 { direct = 0, group = 1 };

inline std::optional<ConversationKind> fromCode(std::type_identity<ConversationKind>, qint64 code)
{
    if (code == 0 || code == 1)
        return ConversationKind(code);
    return std::nullopt;
}

} // namespace tessarin
