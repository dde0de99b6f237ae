#pragma once

#include "Platform/Crypto/X25519.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Envelope.h"

#include <QByteArray>
#include <QHash>

#include <cstdint>
#include <optional>

namespace tessarin {

class ChatStore;

// The cryptography of one delivered envelope, done ahead on a worker thread: the signature
// checked and the body opened with the contact keys stored at that time. The receive pipeline
// takes a result only while the contact still has those keys and the prekey is still kept;
// otherwise it does the work itself, so the outcome is the same either way.
struct OpenedEnvelope {
    QByteArray ikSigPub;
    QByteArray ikDhPub;
    bool signatureValid = false;
    std::optional<std::uint32_t> spkID; // the prekey whose key opened the wrap
    std::optional<QByteArray> plaintext;

    // Nothing when there is nothing to do ahead (a header that does not parse, this device's
    // own envelope, an unknown sender, a store that cannot be read). Safe on any thread.
    static std::optional<OpenedEnvelope> open(const Envelope& envelope, const ChatStore& store, const DeviceID& device,
                                              const QHash<std::uint32_t, crypto::X25519PrivateKey>& prekeys);
};

} // namespace tessarin
