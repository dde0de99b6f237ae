#pragma once

#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinStorage/ChatStore/Records/ReceiveChecks.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace tessarin {

// The cryptography of one delivered envelope, done ahead on a worker thread: the signature
// checked, the body opened with the contact keys stored at that time and its payload decoded. The receive pipeline
// takes a result only while the contact still has those keys and the prekey is still kept;
// otherwise it does the work itself, so the outcome is the same either way. The store's checks
// of the delivery are read ahead too, with the store's peer-keys generation taken before them.
struct OpenedEnvelope {
    ReceiveChecks checks;
    std::uint64_t checksGeneration = 0;
    QByteArray ikSigPub;
    QByteArray ikDhPub;
    bool signatureValid = false;
    std::optional<std::uint32_t> spkID; // the prekey whose key opened the wrap
    std::optional<QByteArray> plaintext;
    std::optional<MessagePayload> payload; // absent when the plaintext does not decode
};

} // namespace tessarin
