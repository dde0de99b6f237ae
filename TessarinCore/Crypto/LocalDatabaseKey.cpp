/*
 * Turns key material into the chat database's key with one HKDF step; the hexadecimal form goes
 * through derive() too, so both describe the same key.
 */
#include "TessarinCore/Crypto/LocalDatabaseKey.h"

#include "Platform/Crypto/Hkdf.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/Proto.h"

namespace tessarin::LocalDatabaseKey {

crypto::SymmetricKey derive(QByteArrayView material)
{
    return crypto::SymmetricKey(crypto::hkdfSha256(material, MessageCrypto::label(Proto::DS::localDatabase), {}, 32));
}

QString sqlcipherKeyHex(QByteArrayView material) { return bytes::toHex(derive(material).bytes()); }

} // namespace tessarin::LocalDatabaseKey
