#pragma once

#include "Platform/Crypto/X25519.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Envelope.h"
#include "TessarinKit/Session/OpenedEnvelope.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QHash>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace tessarin {

class ChatStore;

// Opens envelopes ahead of the receive pipeline, on one worker thread. Envelopes of one burst
// mostly come from a few senders: the agreement of a kept prekey with a sender's identity key is
// made once and forgotten with the opener.
class EnvelopeOpener {
public:
    EnvelopeOpener(const ChatStore& store, DeviceID device, QHash<std::uint32_t, crypto::X25519PrivateKey> prekeys);
    ~EnvelopeOpener();
    EnvelopeOpener(const EnvelopeOpener&) = delete;
    EnvelopeOpener& operator=(const EnvelopeOpener&) = delete;

    // Nothing when there is nothing to do ahead (a header that does not parse, this device's
    // own envelope, an unknown sender, a store that cannot be read). `sequence` is the
    // delivery's envelope id, for the store's checks.
    std::optional<OpenedEnvelope> open(const Envelope& envelope, qint64 sequence);

private:
    // Throws for a key that gives no agreement, as the agreement inside unwrap would.
    const QByteArray& identityAgreement(std::uint32_t prekeyID, const QByteArray& senderKey);

    const ChatStore& m_store;
    const DeviceID m_device;
    const QHash<std::uint32_t, crypto::X25519PrivateKey> m_prekeys;
    QList<std::uint32_t> m_newestFirst;
    std::map<std::pair<std::uint32_t, QByteArray>, QByteArray> m_agreements;
};

} // namespace tessarin
