/*
 * Opens a single envelope without an opener object: it looks up the sender, verifies the signature
 * and tries the given prekeys until one opens the wrap. Unlike EnvelopeOpener it keeps no
 * agreements between calls, and it leaves the store checks, their generation and the decoded
 * payload at their defaults.
 */
#include "TessarinKit/Session/OpenedEnvelope.h"

#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <algorithm>
#include <functional>

namespace tessarin {

std::optional<OpenedEnvelope> OpenedEnvelope::open(const Envelope& envelope, const ChatStore& store,
                                                   const DeviceID& device,
                                                   const QHash<std::uint32_t, crypto::X25519PrivateKey>& prekeys)
{
    try {
        const MessageHeader header = MessageHeader::parse(envelope.hdr);
        if (header.senderDeviceID == device)
            return std::nullopt;
        const std::optional<ContactRecord> contact = store.fetchContact(header.senderUserID);
        if (!contact)
            return std::nullopt;
        OpenedEnvelope opened;
        // The keys used are recorded with the result, so that it can later be compared with the
        // contact's current ones.
        opened.ikSigPub = contact->ikSigPub;
        opened.ikDhPub = contact->ikDhPub;
        opened.signatureValid = MessageCrypto::verify(envelope.sig, envelope.hdr, envelope.ct,
                                                      crypto::Ed25519PublicKey::fromRaw(contact->ikSigPub));
        const std::optional<QByteArray> wrap = envelope.wrap(device);
        // Returned without plaintext, yet still a result: the caller sees whether the signature
        // failed or this device has no wrap.
        if (!opened.signatureValid || !wrap)
            return opened;
        const auto ephemeralKey = crypto::X25519PublicKey::fromRaw(header.senderEphemeralPub);
        // Parsed outside the loop, so a malformed sender key ends in the outer catch and gives no
        // result.
        const auto senderAgreementKey = crypto::X25519PublicKey::fromRaw(contact->ikDhPub);
        QList<std::uint32_t> ids = prekeys.keys();
        std::sort(ids.begin(), ids.end(), std::greater<>());
        for (const std::uint32_t id : ids) {
            try {
                const crypto::SymmetricKey key = MessageCrypto::unwrap(*wrap, *prekeys.constFind(id), ephemeralKey,
                                                                       senderAgreementKey, envelope.hdr, device, id);
                // With ids 7 and 5, a wrap that fails under 7 leaves this unset and 5 is tried;
                // once set, a failing body ends the search.
                opened.spkID = id;
                opened.plaintext = MessageCrypto::openBody(key, envelope.hdr, envelope.ct);
                break;
            } catch (...) {
                if (opened.spkID)
                    break; // the wrap opened, the body did not: the pipeline reports that itself
            }
        }
        return opened;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tessarin
