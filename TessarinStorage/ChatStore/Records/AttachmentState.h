/*
 * Defines the attachment states and turns stored integers back into them.
 */
#pragma once

#include <QtGlobal>

#include <optional>
#include <type_traits>

namespace tessarin {

enum class AttachmentState : qint64 { pending = 0, transferring = 1, ready = 2, failed = 3, expired = 4 };

inline std::optional<AttachmentState> fromCode(std::type_identity<AttachmentState>, qint64 code)
{
    // A state added above needs this bound raised, or its code reads as nothing.
    if (code >= 0 && code <= 4)
        return AttachmentState(code);
    return std::nullopt;
}

} // namespace tessarin
