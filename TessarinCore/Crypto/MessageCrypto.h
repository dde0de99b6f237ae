#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "Platform/Crypto/SymmetricKey.h"
#include "Platform/Crypto/X25519.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// Sealing and opening of message bodies and push parts, per-device key wraps and envelope
// signatures, plus the 44-byte key-and-nonce derivation and the sealed-bytes opening that the
// other formats reuse. Pure functions; "header" is always the header's bytes as they travel.
namespace tessarin::MessageCrypto {

struct DerivedKey {
    QByteArray key;   // 32 bytes
    QByteArray nonce; // 12 bytes
};

// HKDF-SHA256 over ikm with the label as salt and the context as info, 44 bytes: key 0-31,
// nonce 32-43.
DerivedKey deriveKey(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info);

// Opens ciphertext ‖ 16-byte tag. Throws ProtoError::decryptionFailed for input under 16 bytes
// or anything that does not authenticate.
QByteArray open(QByteArrayView sealed, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad);

// Key and nonce from the message key with the label as salt and the context as info; the
// context is also the associated data.
QByteArray seal(const crypto::SymmetricKey& messageKey, QByteArrayView context, QByteArrayView plaintext,
                QByteArrayView label);

QByteArray sealBody(const crypto::SymmetricKey& messageKey, QByteArrayView header, QByteArrayView plaintext);
QByteArray openBody(const crypto::SymmetricKey& messageKey, QByteArrayView header, QByteArrayView ciphertext);
QByteArray sealPush(const crypto::SymmetricKey& messageKey, QByteArrayView header, QByteArrayView plaintext);
QByteArray openPush(const crypto::SymmetricKey& messageKey, QByteArrayView header, QByteArrayView sealed);

// header ‖ device id ‖ prekey id (u32 BE).
QByteArray wrapContext(QByteArrayView header, const DeviceID& deviceID, std::uint32_t prekeyID);

// The message key sealed for one device: 48 bytes. Throws CryptoError for a prekey that is
// not a usable X25519 key.
QByteArray wrap(const crypto::SymmetricKey& messageKey, const crypto::X25519PrivateKey& ephemeral,
                const crypto::X25519PrivateKey& identity, const crypto::X25519PublicKey& prekey,
                QByteArrayView header, const DeviceID& deviceID, std::uint32_t prekeyID);

// The message key of a wrap made for this device and prekey id. Throws
// ProtoError::decryptionFailed (wrong device, prekey or header; tampering) or
// ProtoError::badKeyLength(32, n).
crypto::SymmetricKey unwrap(QByteArrayView wrapped, const crypto::X25519PrivateKey& prekey,
                            const crypto::X25519PublicKey& ephemeral, const crypto::X25519PublicKey& senderIdentity,
                            QByteArrayView header, const DeviceID& deviceID, std::uint32_t prekeyID);
// As unwrap, with the agreement of the prekey and the sender's identity key made beforehand:
// it is the same for every message one sender wraps to one prekey.
crypto::SymmetricKey unwrapWithIdentityAgreement(QByteArrayView wrapped, const crypto::X25519PrivateKey& prekey,
                                                 const crypto::X25519PublicKey& ephemeral,
                                                 QByteArrayView identityAgreement, QByteArrayView header,
                                                 const DeviceID& deviceID, std::uint32_t prekeyID);

// The envelope label ‖ header ‖ SHA-256(ciphertext).
QByteArray signingInput(QByteArrayView header, QByteArrayView ciphertext);
QByteArray sign(QByteArrayView header, QByteArrayView ciphertext, const crypto::Ed25519PrivateKey& key);
// False for a signature that is not 64 bytes or does not verify; never throws.
bool verify(QByteArrayView signature, QByteArrayView header, QByteArrayView ciphertext,
            const crypto::Ed25519PublicKey& key) noexcept;

// The label bytes of a Proto::DS member.
inline QByteArrayView label(std::string_view text) { return QByteArrayView(text.data(), qsizetype(text.size())); }

} // namespace tessarin::MessageCrypto
