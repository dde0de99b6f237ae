#pragma once

// A text sealed from one identity's device to another's, as a sending session would seal it:
// for the receive pipeline's tests and its benchmark.

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/Envelope.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Session/LocalIdentity.h"

#include <QDateTime>

namespace tessarin::test {

inline Envelope sealedText(const LocalIdentity& sender, const LocalIdentity& recipient, const QString& text)
{
    const crypto::SymmetricKey key = crypto::SymmetricKey::random();
    const crypto::X25519PrivateKey ephemeral = crypto::X25519PrivateKey::generate();
    MessageHeader header;
    header.conversationID = Conversation::directID(sender.userID, recipient.userID);
    header.messageID = MessageID::random();
    header.senderUserID = sender.userID;
    header.senderDeviceID = sender.deviceID;
    header.sentAtMillis = QDateTime::currentMSecsSinceEpoch();
    header.senderEphemeralPub = ephemeral.publicKey().raw();
    Envelope envelope;
    envelope.hdr = header.encode();
    envelope.ct = MessageCrypto::sealBody(key, envelope.hdr, MessagePayload::text(text).encode());
    envelope.sig = MessageCrypto::sign(envelope.hdr, envelope.ct, sender.ikSig);
    envelope.wraps.append(Wrap{recipient.deviceID, MessageCrypto::wrap(key, ephemeral, sender.ikDh, recipient.spk.publicKey(),
                                                                      envelope.hdr, recipient.deviceID, recipient.spkID)});
    return envelope;
}

} // namespace tessarin::test
