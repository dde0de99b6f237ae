/*
 * Checks device certificates and signed prekeys against fixed byte vectors, then against
 * signatures made with fresh keys. The vectors pin the bytes that get signed, while the signatures
 * are only tested by verifying them, so the identity key can be random. vectorCert supplies an
 * unsigned certificate that each certificate test signs, alters or serializes for itself.
 * Verification answers false for bad input, whereas parsing throws a ProtoError.
 */
#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Crypto/SignedPrekey.h"
#include "tests/core/Crypto/CryptoTestSupport.h"
#include "tests/vectors/CryptoVectors.h"

using namespace tessarin;
using test::hex;
using test::thrown;

namespace {

// Returns the certificate behind vectors::certSignedBytes, so changing a value here breaks that
// comparison. The signature is left unset and the version keeps its default; callers sign or fill
// in the signature themselves.
DeviceCert vectorCert()
{
    const auto deviceSigning = crypto::Ed25519PrivateKey::fromRaw(hex(vectors::deviceSigningSeed));
    const auto deviceAgreement = crypto::X25519PrivateKey::fromRaw(hex(vectors::deviceAgreementPrivate));
    DeviceCert cert;
    cert.userID = UserID::fromBytes(hex(vectors::userA));
    cert.deviceID = DeviceID::fromBytes(hex(vectors::device));
    cert.dkSigPub = deviceSigning.publicKey().raw();
    cert.dkDhPub = deviceAgreement.publicKey().raw();
    cert.platform = Proto::Platform::macOS;
    cert.issuedAt = 1700000000000;
    return cert;
}

} // namespace

TEST(DeviceCertTest, SignedBytesMatchTheVectorAndTheSignatureVerifies)
{
    const auto identity = crypto::Ed25519PrivateKey::generate();
    DeviceCert cert = vectorCert();
    // Compared before signing, so the vector covers the certificate's fields without a signature.
    EXPECT_EQ(cert.signedBytes().toHex(), vectors::certSignedBytes);
    cert.sign(identity);
    // The signature takes 64 of the 170 bytes, which leaves 106 for the other fields.
    ASSERT_EQ(cert.serialized().size(), 170);
    EXPECT_TRUE(cert.verify(identity.publicKey()));
    EXPECT_FALSE(cert.verify(crypto::Ed25519PrivateKey::generate().publicKey()));

    const DeviceCert parsed = DeviceCert::parse(cert.serialized());
    EXPECT_EQ(parsed, cert);
    EXPECT_EQ(parsed.serialized(), cert.serialized());
    EXPECT_EQ(parsed.signingKey().raw(), cert.dkSigPub);
    EXPECT_EQ(parsed.agreementKey().raw(), cert.dkDhPub);
}

TEST(DeviceCertTest, ChangedFieldsVersionOrSignatureLengthFailVerification)
{
    const auto identity = crypto::Ed25519PrivateKey::generate();
    DeviceCert signed_ = vectorCert();
    signed_.sign(identity);
    const std::function<void(DeviceCert&)> changes[] = {
        [](DeviceCert& c) { c.platform = Proto::Platform::windows; },
        [](DeviceCert& c) { c.issuedAt += 1; },
        [](DeviceCert& c) { c.deviceID = DeviceID::random(); },
        [](DeviceCert& c) { c.sig.chop(1); },
        [](DeviceCert& c) { c.certVersion = 2; },
    };
    for (const auto& change : changes) {
        // Each change works on a fresh copy of the signed certificate, so one failure cannot hide
        // behind an earlier change.
        DeviceCert cert = signed_;
        change(cert);
        EXPECT_FALSE(cert.verify(identity.publicKey()));
    }
    // Version 2 signs fine but never verifies; back at version 1 and re-signed it does.
    DeviceCert cert = signed_;
    cert.certVersion = 2;
    cert.sign(identity);
    EXPECT_FALSE(cert.verify(identity.publicKey()));
    cert.certVersion = 1;
    cert.sign(identity);
    EXPECT_TRUE(cert.verify(identity.publicKey()));
}

TEST(DeviceCertTest, ParseRejectsWrongLengthsAndUnknownPlatforms)
{
    DeviceCert cert = vectorCert();
    // A filler of the right length is enough, because parsing checks the layout and not the
    // signature; the last parse in this test succeeds with it.
    cert.sig = QByteArray(64, 1);
    const QByteArray good = cert.serialized();
    struct Case {
        QByteArray bytes;
        QString text;
    };
    // The copies share data with good until the first write through operator[] detaches them, so
    // good stays unchanged.
    QByteArray platform0 = good, platform5 = good;
    // Byte 97 holds the platform code; 0 and 5 are both unknown values, and the length stays at
    // 170.
    platform0[97] = 0;
    platform5[97] = 5;
    const Case cases[] = {
        {good.left(169), QStringLiteral("DeviceCert 应为 170 字节，实际 169")},
        {good + 'x', QStringLiteral("DeviceCert 应为 170 字节，实际 171")},
        {platform0, QStringLiteral("未知平台码 0")},
        {platform5, QStringLiteral("未知平台码 5")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrown<ProtoError>([&] { DeviceCert::parse(c.bytes); }), ProtoError::malformed(c.text));
    // An all-zero key parses and fails only when used.
    cert.dkDhPub = QByteArray(32, 0);
    EXPECT_NO_THROW(DeviceCert::parse(cert.serialized()));
}

TEST(SignedPrekeyTest, SignatureBindsDevicePrekeyIdKeyAndExpiry)
{
    const DeviceID device = DeviceID::fromBytes(hex(vectors::device));
    const QByteArray prekey = hex(vectors::prekeyPublic);
    // The expiry, the prekey id 7 and the device feed the signed-bytes vector, so they can only
    // change together with it.
    const qint64 expires = 1700604800000;
    EXPECT_EQ(SignedPrekey::signedBytes(device, 7, prekey, expires).toHex(), vectors::prekeySignedBytes);

    const auto deviceKey = crypto::Ed25519PrivateKey::generate();
    const QByteArray signature = SignedPrekey::sign(device, 7, prekey, expires, deviceKey);
    EXPECT_TRUE(SignedPrekey::verify(signature, device, 7, prekey, expires, deviceKey.publicKey()));
    // From here each call changes one input of the accepted verification above, so each refusal
    // has a single cause.
    EXPECT_FALSE(SignedPrekey::verify(signature, DeviceID::random(), 7, prekey, expires, deviceKey.publicKey()));
    EXPECT_FALSE(SignedPrekey::verify(signature, device, 8, prekey, expires, deviceKey.publicKey()));
    EXPECT_FALSE(SignedPrekey::verify(signature, device, 7, QByteArray(32, 9), expires, deviceKey.publicKey()));
    EXPECT_FALSE(SignedPrekey::verify(signature, device, 7, prekey, expires + 1, deviceKey.publicKey()));
    // A signature cut to 63 bytes gives false and does not throw.
    EXPECT_FALSE(SignedPrekey::verify(signature.left(63), device, 7, prekey, expires, deviceKey.publicKey()));
}
