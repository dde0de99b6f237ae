#pragma once

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <optional>

namespace tessarin {

// What the receive pipeline reads of the store for one delivered envelope, in one read: the
// sender's pinned contact, whether the sending device is among the sender's listed devices,
// whether the message is stored already and whether its conversation was cleared through the
// envelope (never for an envelope id below 1).
struct ReceiveChecks {
    std::optional<ContactRecord> sender;
    bool senderDeviceListed = false;
    bool messageStored = false;
    bool envelopeCleared = false;
};

} // namespace tessarin
