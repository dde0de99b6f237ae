/*
 * Decrypts delivered envelopes before the receive pipeline reaches them. open() parses the header,
 * reads the store's checks, verifies the signature and then tries the kept prekeys until one opens
 * the wrap. The agreements with sender keys come from identityAgreement(), whose map lasts as long
 * as the opener. That map is filled without a lock, so calls to open() on one opener must not
 * overlap.
 */
#include "TessarinKit/Session/EnvelopeOpener.h"

#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <sodium.h>

#include <algorithm>
#include <functional>

namespace tessarin {

// m_newestFirst takes its ids from the member m_prekeys, not from the moved-from parameter, which
// works because the header declares m_prekeys first. Ids 3, 7 and 5 end up as 7, 5, 3.
EnvelopeOpener::EnvelopeOpener(const ChatStore& store, DeviceID device,
                               QHash<std::uint32_t, crypto::X25519PrivateKey> prekeys)
    : m_store(store), m_device(std::move(device)), m_prekeys(std::move(prekeys)), m_newestFirst(m_prekeys.keys())
{
    std::sort(m_newestFirst.begin(), m_newestFirst.end(), std::greater<>());
}

EnvelopeOpener::~EnvelopeOpener()
{
    for (auto& [key, agreement] : m_agreements)
        sodium_memzero(agreement.data(), size_t(agreement.size()));
}

const QByteArray& EnvelopeOpener::identityAgreement(std::uint32_t prekeyID, const QByteArray& senderKey)
{
    const auto key = std::make_pair(prekeyID, senderKey);
    auto found = m_agreements.find(key);
    if (found == m_agreements.end()) {
        // The lookup is dereferenced unchecked, so prekeyID must be a key of m_prekeys. If the
        // agreement throws, nothing is stored and a later call tries again.
        const QByteArray agreement =
            m_prekeys.constFind(prekeyID)->sharedSecret(crypto::X25519PublicKey::fromRaw(senderKey));
        found = m_agreements.emplace(key, agreement).first;
    }
    return found->second;
}

std::optional<OpenedEnvelope> EnvelopeOpener::open(const Envelope& envelope, qint64 sequence)
{
    try {
        const MessageHeader header = MessageHeader::parse(envelope.hdr);
        if (header.senderDeviceID == m_device)
            return std::nullopt;
        OpenedEnvelope opened;
        // Taken before the checks: a peer-key change between the two reads then leaves an outdated
        // generation here, and checksReadAheadHold() refuses the checks.
        opened.checksGeneration = m_store.peerKeysGeneration();
        opened.checks = m_store.fetchReceiveChecks(header.senderUserID, header.senderDeviceID, header.messageID,
                                                   header.conversationID, sequence);
        const std::optional<ContactRecord>& sender = opened.checks.sender;
        if (!sender)
            return std::nullopt;
        opened.ikSigPub = sender->ikSigPub;
        opened.ikDhPub = sender->ikDhPub;
        opened.signatureValid = MessageCrypto::verify(envelope.sig, envelope.hdr, envelope.ct,
                                                      crypto::Ed25519PublicKey::fromRaw(sender->ikSigPub));
        const std::optional<QByteArray> wrap = envelope.wrap(m_device);
        if (!opened.signatureValid || !wrap)
            return opened;
        const auto ephemeralKey = crypto::X25519PublicKey::fromRaw(header.senderEphemeralPub);
        for (const std::uint32_t id : m_newestFirst) {
            try {
                const crypto::SymmetricKey key = MessageCrypto::unwrapWithIdentityAgreement(
                    *wrap, *m_prekeys.constFind(id), ephemeralKey, identityAgreement(id, sender->ikDhPub), envelope.hdr,
                    m_device, id);
                // Set before the body is opened, so the catch below can tell a wrap that did not
                // open (try the next id) from a body that did not (stop).
                opened.spkID = id;
                opened.plaintext = MessageCrypto::openBody(key, envelope.hdr, envelope.ct);
                try {
                    opened.payload = MessagePayload::decode(*opened.plaintext);
                } catch (...) {
                    // the pipeline decodes it again and reports why it does not decode
                }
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
