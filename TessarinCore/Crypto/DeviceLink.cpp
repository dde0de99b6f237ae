/*
 * Runs two derivations on one shared secret under different labels, one for the key and nonce, the
 * other for the confirmation code.
 */
#include "TessarinCore/Crypto/DeviceLink.h"

#include "Platform/Crypto/Hkdf.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/Proto.h"

namespace tessarin::DeviceLink {

Derived derive(QByteArrayView secret, QByteArrayView deviceID, QByteArrayView nonce)
{
    // Both devices must join the id and the nonce in this order to arrive at the same key.
    QByteArray context;
    context.reserve(deviceID.size() + nonce.size());
    context.append(deviceID).append(nonce);
    auto derived = MessageCrypto::deriveKey(secret, MessageCrypto::label(Proto::DS::link), context);
    // The code depends on the offer's nonce alone, not on the device id.
    const QByteArray material = crypto::hkdfSha256(secret, MessageCrypto::label(Proto::DS::linkCode), nonce, 4);
    const std::uint32_t value = bytes::readUInt32BE(material, 0);
    // A value of 12000042 leaves 42, padded to "000042".
    return Derived{derived.key, derived.nonce, QStringLiteral("%1").arg(value % 1000000, 6, 10, QLatin1Char('0'))};
}

} // namespace tessarin::DeviceLink
