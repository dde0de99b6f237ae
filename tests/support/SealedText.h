#pragma once

// A payload (a text) sealed from one identity's device to another's, as a sending session would
// seal it: for the receive pipeline's tests and its benchmark.

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/Envelope.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Session/LocalIdentity.h"

#include <QDateTime>

namespace tessarin::test {

inline Envelope sealedPayload(const LocalIdentity& sender, const LocalIdentity& recipient, const MessagePayload& payload)
{
    const crypto::SymmetricKey key = crypto::SymmetricKey::random();
    const crypto::X25519PrivateKey ephemeral = crypto::X25519PrivateKey::generate();
    MessageHeader header;
    header.conversationID = Conversation::directID(sender.userID, recipient.userID);
    header.sentAtMillis = QDateTime::currentMSecsSinceEpoch();
    // Time-ordered, as a sending session makes them.
    header.messageID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(header.sentAtMillis, Qt::UTC));
    header.senderUserID = sender.userID;
    header.senderDeviceID = sender.deviceID;
    header.senderEphemeralPub = ephemeral.publicKey().raw();
    Envelope envelope;
    envelope.hdr = header.encode();
    envelope.ct = MessageCrypto::sealBody(key, envelope.hdr, payload.encode());
    envelope.sig = MessageCrypto::sign(envelope.hdr, envelope.ct, sender.ikSig);
    envelope.wraps.append(Wrap{recipient.deviceID, MessageCrypto::wrap(key, ephemeral, sender.ikDh, recipient.spk.publicKey(),
                                                                      envelope.hdr, recipient.deviceID, recipient.spkID)});
    return envelope;
}

inline Envelope sealedText(const LocalIdentity& sender, const LocalIdentity& recipient, const QString& text)
{
    return sealedPayload(sender, recipient, MessagePayload::text(text));
}

} // namespace tessarin::test
