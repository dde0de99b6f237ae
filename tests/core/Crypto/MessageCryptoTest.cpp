/*
 * Checks how one message is encrypted, addressed to devices and signed. A message key seals the
 * body and the push preview under the encoded header, the key itself is wrapped for a device
 * through two X25519 secrets, and the signature covers the header and the sealed body. The first
 * test pins these steps to fixed bytes, while the others check round trips and refusals, partly
 * with random keys. The same header bytes have to be passed when sealing and when opening, since a
 * changed header makes both fail. Opening reports failure by throwing ProtoError, whereas verify
 * returns false.
 */
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/Proto.h"
#include "tests/core/Crypto/CryptoTestSupport.h"
#include "tests/vectors/CryptoVectors.h"

using namespace tessarin;
using test::hex;
using test::thrown;

namespace {

// The keys are fixed because sealing and wrapping are deterministic: the nonce is derived instead
// of drawn at random, so equal inputs give equal bytes that can be compared with vectors.
struct MessageFixture {
    QByteArray header = hex(vectors::header);
    crypto::SymmetricKey messageKey{hex(vectors::messageKey)};
    crypto::X25519PrivateKey ephemeral = crypto::X25519PrivateKey::fromRaw(hex(vectors::ephemeralPrivate));
    crypto::X25519PrivateKey identity = crypto::X25519PrivateKey::fromRaw(hex(vectors::identityPrivate));
    crypto::X25519PrivateKey prekey = crypto::X25519PrivateKey::fromRaw(hex(vectors::prekeyPrivate));
    DeviceID device = DeviceID::fromBytes(hex(vectors::device));
};

// Takes the bytes by value, so the caller's copy stays intact. The index must lie inside the
// array.
QByteArray flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

} // namespace

TEST(MessageCryptoTest, DerivationsSealsAndWrapsMatchTheFixedVectors)
{
    MessageFixture f;
    // One derivation yields both key and nonce from the input key material, a purpose label and a
    // context.
    const auto derived = MessageCrypto::deriveKey(hex(vectors::deriveIkm), MessageCrypto::label(Proto::DS::body), "context");
    EXPECT_EQ(derived.key.toHex(), vectors::deriveKey);
    EXPECT_EQ(derived.nonce.toHex(), vectors::deriveNonce);

    const QByteArray body = MessageCrypto::sealBody(f.messageKey, f.header, "hello");
    EXPECT_EQ(body.toHex(), vectors::sealedBody);
    EXPECT_EQ(MessageCrypto::sealPush(f.messageKey, f.header, "preview").toHex(), vectors::sealedPush);
    EXPECT_EQ(MessageCrypto::wrapContext(f.header, f.device, 7).toHex(), vectors::wrapContext);
    // The secret behind a wrap is ephemeral-prekey followed by identity-prekey, 32 + 32 = 64
    // bytes. The order matters: swapping the halves would give another wrapping key.
    EXPECT_EQ((f.ephemeral.sharedSecret(f.prekey.publicKey()) + f.identity.sharedSecret(f.prekey.publicKey())).toHex(),
              vectors::wrapIkm);
    EXPECT_EQ(MessageCrypto::wrap(f.messageKey, f.ephemeral, f.identity, f.prekey.publicKey(), f.header, f.device, 7).toHex(),
              vectors::wrapped);
    // The signature is made over the sealed body, so it can be checked without the message key.
    EXPECT_EQ(MessageCrypto::signingInput(f.header, body).toHex(), vectors::signingInput);
}

TEST(MessageCryptoTest, MessageForSeveralDevicesOpensOnEachWithItsOwnPrekeyOnly)
{
    MessageFixture f;
    struct Recipient {
        DeviceID device = DeviceID::random();
        std::uint32_t prekeyID;
        crypto::X25519PrivateKey prekey = crypto::X25519PrivateKey::generate();
    };
    // Device and prekey are left to their default initializers, so each entry gets fresh random
    // ones. The first two share prekey id 1, which means their wraps can be told apart only by
    // device and key, not by the id.
    const QList<Recipient> recipients{{.prekeyID = 1}, {.prekeyID = 1}, {.prekeyID = 9}};
    const auto signingKey = crypto::Ed25519PrivateKey::generate();
    const auto messageKey = crypto::SymmetricKey::random();
    // The body is sealed once for all devices; only the message key is wrapped per recipient.
    const QByteArray body = MessageCrypto::sealBody(messageKey, f.header, "payload");
    const QByteArray signature = MessageCrypto::sign(f.header, body, signingKey);
    QList<QByteArray> wraps;
    for (const auto& r : recipients)
        wraps.append(MessageCrypto::wrap(messageKey, f.ephemeral, f.identity, r.prekey.publicKey(), f.header, r.device,
                                         r.prekeyID));

    ASSERT_TRUE(MessageCrypto::verify(signature, f.header, body, signingKey.publicKey()));
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        const auto& r = recipients[i];
        // A wrap is the 32-byte key plus a 16-byte tag, 48 bytes.
        EXPECT_EQ(wraps[i].size(), Proto::wrappedKeySize);
        // The receiver reaches the same two secrets from the other side: its private prekey with
        // the sender's ephemeral and identity public keys.
        const auto key = MessageCrypto::unwrap(wraps[i], r.prekey, f.ephemeral.publicKey(), f.identity.publicKey(),
                                               f.header, r.device, r.prekeyID);
        EXPECT_EQ(MessageCrypto::openBody(key, f.header, body), "payload");
        for (qsizetype j = 0; j < recipients.size(); ++j) {
            if (j == i)
                continue;
            // Another device's own prekey and id never open this wrap.
            const auto& other = recipients[j];
            EXPECT_EQ(thrown<ProtoError>([&] {
                          MessageCrypto::unwrap(wraps[i], other.prekey, f.ephemeral.publicKey(), f.identity.publicKey(),
                                                f.header, other.device, other.prekeyID);
                      }),
                      ProtoError::decryptionFailed());
        }
        // The right key under another device id or prekey id does not open it either.
        // (No structured binding: clang 14 cannot capture one in a lambda.)
        for (const auto& wrongIds : {std::pair{DeviceID::random(), r.prekeyID}, std::pair{r.device, r.prekeyID + 1}})
            EXPECT_EQ(thrown<ProtoError>([&] {
                          // The prekey is right in both rounds and just one id is wrong at a time,
                          // so the device id and the prekey id must each be bound into the wrap.
                          // For the third recipient the wrong prekey id is 9 + 1 = 10.
                          MessageCrypto::unwrap(wraps[i], r.prekey, f.ephemeral.publicKey(), f.identity.publicKey(),
                                                f.header, wrongIds.first, wrongIds.second);
                      }),
                      ProtoError::decryptionFailed());
    }
}

TEST(MessageCryptoTest, FlippedHeaderByteFailsSignatureAndEveryOpening)
{
    MessageFixture f;
    const auto signingKey = crypto::Ed25519PrivateKey::generate();
    const QByteArray body = MessageCrypto::sealBody(f.messageKey, f.header, "payload");
    const QByteArray push = MessageCrypto::sealPush(f.messageKey, f.header, "preview");
    const QByteArray signature = MessageCrypto::sign(f.header, body, signingKey);
    const QByteArray wrapped =
        MessageCrypto::wrap(f.messageKey, f.ephemeral, f.identity, f.prekey.publicKey(), f.header, f.device, 7);
    // The offsets take in the first and last byte and two between them. The header vector must be
    // longer than 50 bytes for these indexes to be valid.
    for (qsizetype at : {qsizetype(0), qsizetype(3), qsizetype(50), f.header.size() - 1}) {
        const QByteArray changed = flipped(f.header, at);
        EXPECT_FALSE(MessageCrypto::verify(signature, changed, body, signingKey.publicKey())) << at;
        // The message key is the right one here. The opening fails because the header is an input
        // to it, so a receiver must keep the header bytes exactly as they arrived.
        EXPECT_EQ(thrown<ProtoError>([&] { MessageCrypto::openBody(f.messageKey, changed, body); }),
                  ProtoError::decryptionFailed());
        EXPECT_EQ(thrown<ProtoError>([&] { MessageCrypto::openPush(f.messageKey, changed, push); }),
                  ProtoError::decryptionFailed());
        EXPECT_EQ(thrown<ProtoError>([&] {
                      MessageCrypto::unwrap(wrapped, f.prekey, f.ephemeral.publicKey(), f.identity.publicKey(), changed,
                                            f.device, 7);
                  }),
                  ProtoError::decryptionFailed());
    }
    // From here the header is intact again: first the sealed body differs by one bit, then the
    // signature is 63 and 65 bytes long instead of 64. A wrong length counts as a failed check,
    // not as an exception.
    EXPECT_FALSE(MessageCrypto::verify(signature, f.header, flipped(body, 0), signingKey.publicKey()));
    EXPECT_FALSE(MessageCrypto::verify(signature.left(63), f.header, body, signingKey.publicKey()));
    EXPECT_FALSE(MessageCrypto::verify(signature + 'x', f.header, body, signingKey.publicKey()));
}

TEST(MessageCryptoTest, SealedBytesEdgesAndKeySeparation)
{
    MessageFixture f;
    // Sealing adds a 16-byte tag, so an empty body becomes 0 + 16 bytes and still opens to an
    // empty result.
    EXPECT_EQ(MessageCrypto::sealBody(f.messageKey, f.header, {}).size(), 16);
    EXPECT_TRUE(MessageCrypto::openBody(f.messageKey, f.header, MessageCrypto::sealBody(f.messageKey, f.header, {})).isEmpty());
    const QByteArray key(32, 1);
    const QByteArray nonce(12, 2);
    // Fifteen bytes cannot even hold the tag. This gives the same error as a wrong key, so callers
    // need no separate length case.
    EXPECT_EQ(thrown<ProtoError>([&] { MessageCrypto::open(QByteArray(15, 0), key, nonce, {}); }),
              ProtoError::decryptionFailed());

    // Body and push of one message use different keys and nonces.
    const auto body = MessageCrypto::deriveKey(f.messageKey.bytes(), MessageCrypto::label(Proto::DS::body), f.header);
    // Key material and header are the same as for the body; the label alone separates the two
    // derivations.
    const auto push = MessageCrypto::deriveKey(f.messageKey.bytes(), MessageCrypto::label(Proto::DS::push), f.header);
    EXPECT_NE(body.key, push.key);
    EXPECT_NE(body.nonce, push.nonce);

    // A wrap whose plaintext is not a 32-byte key is refused.
    const auto shortKey = crypto::SymmetricKey(QByteArray(31, 7));
    const QByteArray wrapped =
        MessageCrypto::wrap(shortKey, f.ephemeral, f.identity, f.prekey.publicKey(), f.header, f.device, 7);
    EXPECT_EQ(thrown<ProtoError>([&] {
                  MessageCrypto::unwrap(wrapped, f.prekey, f.ephemeral.publicKey(), f.identity.publicKey(), f.header,
                                        f.device, 7);
              }),
              ProtoError::badKeyLength(32, 31));
}
