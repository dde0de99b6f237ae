#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QString>

#include <optional>

namespace tessarin {

// How a call id appears in the call log: its first 8 characters.
inline QString shortCallId(const QString& callId)
{
    return callId.left(8);
}

// A user id from its 32 hexadecimal characters (either case); absent for anything else.
inline std::optional<UserID> userFromHex(const QString& text)
{
    try {
        return UserID::fromHex(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace tessarin
