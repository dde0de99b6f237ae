// The primitives against their published test vectors (RFC 5869, 7748, 8032, 8439).
#include "Platform/Crypto/ChaChaPoly.h"
#include "Platform/Crypto/CryptoError.h"
#include "Platform/Crypto/Ed25519.h"
#include "Platform/Crypto/Hkdf.h"
#include "Platform/Crypto/Sha256.h"
#include "Platform/Crypto/Sha512.h"
#include "Platform/Crypto/SymmetricKey.h"
#include "Platform/Crypto/X25519.h"
#include "tests/core/HexBytes.h"

#include <gtest/gtest.h>

using namespace tessarin::crypto;

using tessarin::test::hex;

namespace {
// The end is exclusive: range(0, 13) gives the 13 bytes 00 to 0c. The counter is an int so that
// 0x100 can serve as the end and ff is still included; a byte-sized counter would wrap before
// reaching it.
QByteArray range(int from, int to)
{
    QByteArray out;
    for (int b = from; b < to; ++b)
        out.append(char(b));
    return out;
}
} // namespace

TEST(HkdfTest, MatchesRfc5869Vectors)
{
    struct Case {
        QByteArray ikm, salt, info;
        QByteArray okm;
    };
    // The expected output also sets the requested length. SHA-256 gives 32 bytes per block, so 42
    // bytes need two blocks and 82 need three, which exercises both chaining and cutting the last
    // block. The third case has neither salt nor info.
    const Case cases[] = {
        {QByteArray(22, 0x0b), range(0, 13), range(0xf0, 0xfa),
         hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865")},
        {range(0, 0x50), range(0x60, 0xb0), range(0xb0, 0x100),
         hex("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e0"
             "9da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87")},
        {QByteArray(22, 0x0b), {}, {},
         hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hkdfSha256(c.ikm, c.salt, c.info, c.okm.size()).toHex(), c.okm.toHex());
    // HKDF numbers its blocks with one byte, so 255 x 32 = 8160 bytes is the most it can give. One
    // more must throw instead of returning a short or repeating result.
    EXPECT_THROW(hkdfSha256("k", {}, {}, 255 * 32 + 1), CryptoError);
}

TEST(X25519Test, AgreesAsRfc7748AndRejectsLowOrderPoints)
{
    auto alice = X25519PrivateKey::fromRaw(hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
    auto bob = X25519PrivateKey::fromRaw(hex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6"));
    EXPECT_EQ(alice.publicKey().raw().toHex(), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    // This is hex text, not the raw secret, so both results are converted before comparing.
    const QByteArray shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    EXPECT_EQ(alice.sharedSecret(bob.publicKey()).toHex(), shared);
    EXPECT_EQ(bob.sharedSecret(alice.publicKey()).toHex(), shared);

    // The all-zero point (order 1) gives an all-zero secret: an invalid key, never a secret.
    try {
        // A try block is used instead of EXPECT_THROW because the kind of the error is checked as
        // well as its type.
        alice.sharedSecret(X25519PublicKey::fromRaw(QByteArray(32, 0)));
        FAIL() << "low-order point accepted";
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.kind(), CryptoError::Kind::invalidPublicKey);
    }
    // Raw keys must be exactly 32 bytes; one less and one more are both refused on import.
    EXPECT_THROW(X25519PublicKey::fromRaw(QByteArray(31, 1)), CryptoError);
    EXPECT_THROW(X25519PrivateKey::fromRaw(QByteArray(33, 1)), CryptoError);
}

TEST(Ed25519Test, SeedGivesRfc8032KeyAndSignaturesVerify)
{
    auto key = Ed25519PrivateKey::fromRaw(hex("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f"));
    EXPECT_EQ(key.publicKey().raw().toHex(), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    // raw() must give back something fromRaw accepts, so a stored private key leads to the same
    // public key.
    EXPECT_EQ(Ed25519PrivateKey::fromRaw(key.raw()).publicKey(), key.publicKey());
    const QByteArray rfcSignature = hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a3"
                                        "3bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    // The published signature belongs to an empty message, so verification has to accept zero
    // bytes of input.
    EXPECT_TRUE(key.publicKey().verify(rfcSignature, ""));

    const QByteArray message = "signed bytes";
    const QByteArray signature = key.sign(message);
    // The two length checks below rely on this size: left(63) is one byte too short and the
    // appended zero makes 65. A trailing zero byte must not be ignored.
    ASSERT_EQ(signature.size(), 64);
    EXPECT_TRUE(key.publicKey().verify(signature, message));
    EXPECT_FALSE(key.publicKey().verify(signature, "signed bytez"));
    EXPECT_FALSE(Ed25519PrivateKey::generate().publicKey().verify(signature, message));
    EXPECT_FALSE(key.publicKey().verify(signature.left(63), message));
    EXPECT_FALSE(key.publicKey().verify(signature + '\0', message));
}

TEST(ChaChaPolyTest, SealsAsRfc8439AndRejectsTampering)
{
    // The exclusive end makes this 80 to 9f, the 32 bytes the cipher needs.
    const QByteArray key = range(0x80, 0xa0);
    const QByteArray nonce = hex("070000004041424344454647");
    const QByteArray aad = hex("50515253c0c1c2c3c4c5c6c7");
    const QByteArray plaintext = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
                                 "the future, sunscreen would be it.";
    const QByteArray sealed = ChaChaPoly::seal(key, nonce, plaintext, aad);
    // The sealed form is the ciphertext followed by the 16-byte tag, so the last 32 hex digits are
    // the tag.
    EXPECT_EQ(sealed.toHex(),
              "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a"
              "71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4"
              "def08e4b7a9de576d26586cec64b61161ae10b594f09e26a7e902ecbd0600691");
    EXPECT_EQ(ChaChaPoly::open(key, nonce, sealed, aad), plaintext);

    QByteArray flipped = sealed;
    // Byte 5 is in the ciphertext part. A failed opening gives an empty result instead of
    // throwing, also for wrong associated data and for input shorter than the tag.
    flipped[5] = char(flipped[5] ^ 1);
    EXPECT_FALSE(ChaChaPoly::open(key, nonce, flipped, aad));
    EXPECT_FALSE(ChaChaPoly::open(key, nonce, sealed, "other aad"));
    EXPECT_FALSE(ChaChaPoly::open(key, nonce, sealed.left(15), aad));

    const QByteArray empty = ChaChaPoly::seal(key, nonce, {}, {});
    EXPECT_EQ(empty.size(), 16);
    auto opened = ChaChaPoly::open(key, nonce, empty, {});
    // An empty plaintext and a failed opening must stay distinguishable, so the result is tested
    // for presence before its content. ASSERT stops the test here, since the next line
    // dereferences it.
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isEmpty());
    // A key or nonce of the wrong size is an error by the caller and throws, unlike data that
    // fails authentication.
    EXPECT_THROW(ChaChaPoly::seal(key.left(31), nonce, plaintext), CryptoError);
    EXPECT_THROW(ChaChaPoly::seal(key, nonce.left(11), plaintext), CryptoError);
}

TEST(ShaTest, IncrementalEqualsOneShot)
{
    EXPECT_EQ(Sha256::hash("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha512::hash("abc").toHex(),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
              "454d4423643ce80e2a9ac94fa54ca49f");
    Sha256 sha256;
    Sha512 sha512;
    // The pieces join to "abc". The empty one in the middle must leave the hash state unchanged.
    for (const char* piece : {"a", "", "bc"}) {
        sha256.update(piece);
        sha512.update(piece);
    }
    EXPECT_EQ(sha256.finalize(), Sha256::hash("abc"));
    EXPECT_EQ(sha512.finalize(), Sha512::hash("abc"));
}

TEST(SymmetricKeyTest, CopiesOwnTheirBytes)
{
    const SymmetricKey original = SymmetricKey::random();
    SymmetricKey assigned;
    assigned = original;
    const SymmetricKey copied(original);
    // The cast gives both pointers the same type, which the braced list needs: assigned is not
    // const, copied is.
    for (const SymmetricKey* copy : {static_cast<const SymmetricKey*>(&assigned), &copied}) {
        EXPECT_TRUE(*copy == original);
        // Shared storage would leave the wipe to whichever key happens to die last.
        EXPECT_NE(copy->bytes().constData(), original.bytes().constData());
    }
    // Built from pointer and size to get its own storage. A plain QByteArray copy would share the
    // buffer and could change together with the key it is meant to check.
    const QByteArray expected(original.bytes().constData(), original.size());
    {
        // The copy dies at the end of this block. If its destructor wiped storage shared with
        // copied, the comparison below would fail.
        const SymmetricKey shortLived(copied);
    }
    EXPECT_EQ(copied.bytes(), expected);
}
