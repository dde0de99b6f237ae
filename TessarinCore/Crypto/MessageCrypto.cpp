/*
 * Encrypts message content under a message key, wraps that key for each recipient device and signs
 * the result. Every key and nonce comes from deriveKey(), so no nonce is transmitted: the opening
 * side repeats the derivation from the same label and context. A wrap takes its input from two
 * X25519 agreements instead of the message key. The signature covers the ciphertext, so sealing
 * comes before signing, and verify() needs no decryption key.
 */
#include "TessarinCore/Crypto/MessageCrypto.h"

#include "Platform/Crypto/ChaChaPoly.h"
#include "Platform/Crypto/Hkdf.h"
#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinCore/Protocol/ProtoError.h"

#include <sodium.h>

namespace tessarin::MessageCrypto {

namespace {

// A 32-byte ChaCha20-Poly1305 key and its 12-byte nonce.
constexpr qsizetype derivedSize = 44;

// ikm = s1 ‖ s2, the two agreements with the recipient's prekey.
DerivedKey wrapKey(QByteArray ikm, QByteArrayView header, const DeviceID& deviceID, std::uint32_t prekeyID)
{
    // ikm is taken by value to be cleared here. Callers pass a temporary or move theirs in: data()
    // on a shared QByteArray detaches, and the clearing would then hit only a copy.
    DerivedKey derived = deriveKey(ikm, label(Proto::DS::wrap), wrapContext(header, deviceID, prekeyID));
    sodium_memzero(ikm.data(), size_t(ikm.size()));
    return derived;
}

} // namespace

DerivedKey deriveKey(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info)
{
    QByteArray material = crypto::hkdfSha256(ikm, salt, info, derivedSize);
    // left() and mid() copy the bytes out, so clearing material leaves the result intact.
    DerivedKey derived{material.left(32), material.mid(32, 12)};
    sodium_memzero(material.data(), size_t(material.size()));
    return derived;
}

QByteArray open(QByteArrayView sealed, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad)
{
    auto plaintext = crypto::ChaChaPoly::open(key, nonce, sealed, aad);
    if (!plaintext)
        throw ProtoError::decryptionFailed();
    return *plaintext;
}

QByteArray seal(const crypto::SymmetricKey& messageKey, QByteArrayView context, QByteArrayView plaintext,
                QByteArrayView label)
{
    // The same message key, context and label give the same key and nonce again, so they must not
    // be used for two different plaintexts.
    const DerivedKey derived = deriveKey(messageKey.bytes(), label, context);
    return crypto::ChaChaPoly::seal(derived.key, derived.nonce, plaintext, context);
}

namespace {
QByteArray openSealed(const crypto::SymmetricKey& messageKey, QByteArrayView header, QByteArrayView sealed,
                      QByteArrayView salt)
{
    const DerivedKey derived = deriveKey(messageKey.bytes(), salt, header);
    return open(sealed, derived.key, derived.nonce, header);
}
} // namespace

QByteArray sealBody(const crypto::SymmetricKey& messageKey, QByteArrayView header, QByteArrayView plaintext)
{
    // Body and push parts take the same path and differ only in the label, which openBody() and
    // openPush() must match.
    return seal(messageKey, header, plaintext, label(Proto::DS::body));
}

QByteArray openBody(const crypto::SymmetricKey& messageKey, QByteArrayView header, QByteArrayView ciphertext)
{
    return openSealed(messageKey, header, ciphertext, label(Proto::DS::body));
}

QByteArray sealPush(const crypto::SymmetricKey& messageKey, QByteArrayView header, QByteArrayView plaintext)
{
    return seal(messageKey, header, plaintext, label(Proto::DS::push));
}

QByteArray openPush(const crypto::SymmetricKey& messageKey, QByteArrayView header, QByteArrayView sealed)
{
    return openSealed(messageKey, header, sealed, label(Proto::DS::push));
}

QByteArray wrapContext(QByteArrayView header, const DeviceID& deviceID, std::uint32_t prekeyID)
{
    QByteArray context;
    context.reserve(header.size() + 20);
    context.append(header);
    context.append(deviceID.toByteArray());
    bytes::appendUInt32BE(context, prekeyID);
    return context;
}

QByteArray wrap(const crypto::SymmetricKey& messageKey, const crypto::X25519PrivateKey& ephemeral,
                const crypto::X25519PrivateKey& identity, const crypto::X25519PublicKey& prekey,
                QByteArrayView header, const DeviceID& deviceID, std::uint32_t prekeyID)
{
    // The ephemeral agreement comes first and the identity agreement second;
    // unwrapWithIdentityAgreement() must join them in that order. Device id and prekey id enter
    // only through the derived key, while the header is also the associated data.
    const DerivedKey derived = wrapKey(ephemeral.sharedSecret(prekey) + identity.sharedSecret(prekey), header,
                                       deviceID, prekeyID);
    return crypto::ChaChaPoly::seal(derived.key, derived.nonce, messageKey.bytes(), header);
}

crypto::SymmetricKey unwrap(QByteArrayView wrapped, const crypto::X25519PrivateKey& prekey,
                            const crypto::X25519PublicKey& ephemeral, const crypto::X25519PublicKey& senderIdentity,
                            QByteArrayView header, const DeviceID& deviceID, std::uint32_t prekeyID)
{
    QByteArray identityAgreement = prekey.sharedSecret(senderIdentity);
    // The agreement made here is cleared on both the normal and the throwing path.
    const auto forget = [&] { sodium_memzero(identityAgreement.data(), size_t(identityAgreement.size())); };
    try {
        crypto::SymmetricKey key =
            unwrapWithIdentityAgreement(wrapped, prekey, ephemeral, identityAgreement, header, deviceID, prekeyID);
        forget();
        return key;
    } catch (...) {
        forget();
        throw;
    }
}

crypto::SymmetricKey unwrapWithIdentityAgreement(QByteArrayView wrapped, const crypto::X25519PrivateKey& prekey,
                                                 const crypto::X25519PublicKey& ephemeral,
                                                 QByteArrayView identityAgreement, QByteArrayView header,
                                                 const DeviceID& deviceID, std::uint32_t prekeyID)
{
    // X25519 gives both sides the same secret, so prekey with ephemeral public key equals the
    // sender's first agreement. The identity agreement is copied in, and the caller's own bytes
    // stay untouched for reuse and for the caller to clear.
    QByteArray ikm = prekey.sharedSecret(ephemeral);
    ikm.append(identityAgreement);
    const DerivedKey derived = wrapKey(std::move(ikm), header, deviceID, prekeyID);
    QByteArray key = open(wrapped, derived.key, derived.nonce, header);
    // Authentication does not fix the length: an authentic wrap of 40 bytes opens to 24 and is
    // rejected with badKeyLength(32, 24).
    if (key.size() != Proto::symmetricKeySize)
        throw ProtoError::badKeyLength(Proto::symmetricKeySize, key.size());
    return crypto::SymmetricKey(std::move(key));
}

QByteArray signingInput(QByteArrayView header, QByteArrayView ciphertext)
{
    QByteArray input;
    input.reserve(qsizetype(Proto::DS::envelope.size()) + header.size() + 32);
    input.append(label(Proto::DS::envelope));
    input.append(header);
    // Hashing the ciphertext keeps the signed input short however long the message is.
    input.append(crypto::Sha256::hash(ciphertext));
    return input;
}

QByteArray sign(QByteArrayView header, QByteArrayView ciphertext, const crypto::Ed25519PrivateKey& key)
{
    return key.sign(signingInput(header, ciphertext));
}

bool verify(QByteArrayView signature, QByteArrayView header, QByteArrayView ciphertext,
            const crypto::Ed25519PublicKey& key) noexcept
{
    if (signature.size() != Proto::signatureSize)
        return false;
    // Building the input can throw, for instance when memory runs out; in a noexcept function that
    // must become false.
    try {
        return key.verify(signature, signingInput(header, ciphertext));
    } catch (...) {
        return false;
    }
}

} // namespace tessarin::MessageCrypto
