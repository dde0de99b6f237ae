#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

namespace tessarin::Conversation {

// The id of the one-to-one conversation of two users; the order of the arguments does not
// matter: first 16 bytes of SHA-256(label ‖ smaller id ‖ larger id).
ConversationID directID(const UserID& a, const UserID& b);

} // namespace tessarin::Conversation
