/*
 * Exercises linking a new device through a QR code, playing both sides in one process. The new
 * device makes an attempt holding an offer; the signed-in device parses the QR text, authorizes
 * the offer and answers with a hello, after which both derive the same short code. Two steps gate
 * the hand-over: sealing needs confirmCode() on the authorization, and opening needs acceptHello()
 * to have stored that same hello in the attempt. Fixed vectors pin the encodings, while fresh
 * attempts cover the order of calls and the failures.
 */
#include "TessarinCore/DeviceLink/DeviceLinkSession.h"
#include "TessarinCore/Crypto/SignedPrekey.h"
#include "tests/core/Crypto/CryptoTestSupport.h"
#include "tests/vectors/CryptoVectors.h"

using namespace tessarin;
using test::hex;
using test::thrown;

namespace {

// Builds the offer field by field from fixed keys and IDs, so its QR text and transcript can be
// compared with stored bytes.
DeviceLinkSession::Offer vectorOffer()
{
    DeviceLinkSession::Offer offer;
    offer.sessionID = SyncItemID::fromBytes(hex(vectors::linkSession));
    offer.deviceID = DeviceID::fromBytes(hex(vectors::device));
    offer.dkSigPub = crypto::Ed25519PrivateKey::fromRaw(hex(vectors::deviceSigningSeed)).publicKey().raw();
    offer.dkDhPub = crypto::X25519PrivateKey::fromRaw(hex(vectors::deviceAgreementPrivate)).publicKey().raw();
    offer.spkPub = hex(vectors::prekeyPublic);
    offer.spkSig = hex(vectors::linkSpkSig);
    // Milliseconds since the epoch: 1700000000000 plus 604800 seconds, the same start and lifetime
    // that freshAttempt() uses.
    offer.spkExpiresAt = 1700604800000;
    offer.nonce = hex(vectors::linkNonce);
    return offer;
}

DeviceLinkSession::Attempt freshAttempt()
{
    // The start time is fixed, but the lifetime is passed in seconds while the offer stores its
    // expiry in milliseconds.
    return DeviceLinkSession::makeOffer(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), 604800);
}

} // namespace

TEST(DeviceLinkSessionTest, QrTextTranscriptHelloSessionAndPayloadMatchTheVectors)
{
    const auto offer = vectorOffer();
    EXPECT_EQ(offer.qrString(), QLatin1String(vectors::linkQr));
    EXPECT_EQ(DeviceLinkSession::Offer::parse(QLatin1String(vectors::linkQr)), offer);
    EXPECT_EQ(offer.transcript().toHex(), vectors::linkTranscript);
    EXPECT_EQ(offer.helloSessionID().hex(), QLatin1String(vectors::linkHelloSession));

    // The signed-in side with a fixed ephemeral key seals exactly the vector bytes.
    const auto ephemeral = crypto::X25519PrivateKey::fromRaw(hex(vectors::linkEphemeralPrivate));
    // The shared secret is computed from the ephemeral private key and the offer's public key,
    // then bound to the device ID and nonce by derive(). This builds by hand an authorization with
    // a known ephemeral key.
    const auto secret = ephemeral.sharedSecret(crypto::X25519PublicKey::fromRaw(offer.dkDhPub));
    DeviceLinkSession::Authorization authorization(offer, ephemeral,
                                                   DeviceLinkSession::derive(secret, offer.deviceID.toByteArray(), offer.nonce));
    EXPECT_EQ(authorization.code(), QLatin1String(vectors::linkCode));
    // Required before sealPayload(), which otherwise throws CodeNotConfirmed.
    authorization.confirmCode();
    EXPECT_EQ(DeviceLinkSession::sealPayload("account hand-over", authorization).toHex(), vectors::linkSealed);
}

TEST(DeviceLinkSessionTest, BothSidesShowOneCodeAndTheHandOverOpensAfterConfirmation)
{
    auto attempt = freshAttempt();
    EXPECT_EQ(attempt.offer.spkExpiresAt, 1700000000000 + 604800000);
    // The signature must hold for the offer's own device ID, prekey and expiry under the attempt's
    // signing key.
    EXPECT_TRUE(SignedPrekey::verify(attempt.offer.spkSig, attempt.offer.deviceID, 0, attempt.offer.spkPub,
                                     attempt.offer.spkExpiresAt, attempt.dkSig.publicKey()));
    // The added newline shows that parse() tolerates trailing whitespace around scanned text.
    const auto scanned = DeviceLinkSession::Offer::parse(attempt.offer.qrString() + QStringLiteral("\n"));
    ASSERT_EQ(scanned, attempt.offer);
    EXPECT_EQ(scanned.helloSessionID(), attempt.offer.helloSessionID());

    auto authorization = DeviceLinkSession::authorize(scanned);
    // Stores the hello in the attempt as well as returning the code, so openPayload() can later
    // tell whether a payload comes from the same authorization.
    const QString code = DeviceLinkSession::acceptHello(authorization.hello(), attempt);
    EXPECT_EQ(code, authorization.code());
    EXPECT_EQ(code.size(), 6);

    // Nothing is sealed until the user has confirmed the code on the signed-in device.
    EXPECT_THROW(DeviceLinkSession::sealPayload("keys", authorization), DeviceLinkSession::CodeNotConfirmed);
    authorization.confirmCode();
    const QByteArray sealed = DeviceLinkSession::sealPayload("keys", authorization);
    const auto opened = DeviceLinkSession::openPayload(sealed, attempt);
    EXPECT_EQ(opened.payload, "keys");
    EXPECT_EQ(opened.code, code);
}

TEST(DeviceLinkSessionTest, SwappedMissingOrForeignHelloAndAlteredOffersFail)
{
    auto attempt = freshAttempt();
    auto authorization = DeviceLinkSession::authorize(attempt.offer);
    authorization.confirmCode();
    const QByteArray sealed = DeviceLinkSession::sealPayload("keys", authorization);

    // Not seen a hello yet: the payload is refused rather than opened without a comparison.
    EXPECT_EQ(thrown<ProtoError>([&] { DeviceLinkSession::openPayload(sealed, attempt); }),
              ProtoError::linkHelloMismatch());

    DeviceLinkSession::acceptHello(authorization.hello(), attempt);
    auto intruder = DeviceLinkSession::authorize(attempt.offer);
    intruder.confirmCode();
    // This payload is correctly sealed and its code confirmed, but for another hello than the
    // accepted one. A valid offer alone is therefore not enough to deliver a payload.
    EXPECT_EQ(thrown<ProtoError>([&] { DeviceLinkSession::openPayload(DeviceLinkSession::sealPayload("evil", intruder), attempt); }),
              ProtoError::linkHelloMismatch());
    QByteArray swappedHello = sealed;
    // The first 32 bytes of a sealed payload are the hello. Replacing them with another valid
    // hello gives the mismatch error rather than a decryption error.
    swappedHello.replace(0, 32, intruder.hello());
    EXPECT_EQ(thrown<ProtoError>([&] { DeviceLinkSession::openPayload(swappedHello, attempt); }),
              ProtoError::linkHelloMismatch());

    // The transcript binds every offer field.
    auto altered = attempt;
    // The copy is taken after acceptHello(), so its stored hello still matches. One millisecond
    // more in the expiry changes the transcript, and the failure comes from decryption.
    altered.offer.spkExpiresAt += 1;
    EXPECT_EQ(thrown<ProtoError>([&] { DeviceLinkSession::openPayload(sealed, altered); }), ProtoError::decryptionFailed());
    QByteArray flipped = sealed;
    // Byte 40 lies past the 32-byte hello, so the hello check passes and the changed byte is
    // caught by decryption.
    flipped[40] = char(flipped[40] ^ 1);
    EXPECT_EQ(thrown<ProtoError>([&] { DeviceLinkSession::openPayload(flipped, attempt); }), ProtoError::decryptionFailed());

    // The first 48 bytes still hold the whole accepted hello, so the error concerns the length and
    // not a mismatch.
    EXPECT_EQ(thrown<ProtoError>([&] { DeviceLinkSession::openPayload(sealed.left(48), attempt); }), ProtoError::truncated());
    EXPECT_EQ(thrown<ProtoError>([&] { DeviceLinkSession::acceptHello(QByteArray(31, 1), attempt); }),
              ProtoError::badKeyLength(32, 31));
}

TEST(DeviceLinkSessionTest, OfferWithoutAValidPrekeySignatureIsNotAuthorized)
{
    // Flipping one bit breaks the signature itself; the second half of the test keeps the
    // signature and replaces the key it covers.
    auto offer = freshAttempt().offer;
    offer.spkSig[0] = char(offer.spkSig[0] ^ 1);
    EXPECT_EQ(thrown<ProtoError>([&] { DeviceLinkSession::authorize(offer); }), ProtoError::signatureInvalid());
    // Starts again from an intact offer so that the replaced prekey is the only fault.
    offer = freshAttempt().offer;
    offer.spkPub = crypto::X25519PrivateKey::generate().publicKey().raw();
    EXPECT_EQ(thrown<ProtoError>([&] { DeviceLinkSession::authorize(offer); }), ProtoError::signatureInvalid());
}

TEST(DeviceLinkSessionTest, MalformedQrTextsFailWithTheirTexts)
{
    const QString good = vectorOffer().qrString();
    QStringList fields = good.split(QLatin1Char(':'));
    // Replaces one colon-separated field and leaves the others valid, so each error can be traced
    // to that field.
    auto with = [&](int index, const QString& value) {
        QStringList changed = fields;
        changed[index] = value;
        return changed.join(QLatin1Char(':'));
    };
    const ProtoError notLink = ProtoError::malformed(QStringLiteral("不是 Tessarin 的设备链接二维码"));
    const ProtoError badBytes = ProtoError::malformed(QStringLiteral("二维码里的公钥、签名或随机数长度不对"));
    struct Case {
        QString text;
        ProtoError error;
    };
    // The prefix and the number of fields are judged as one error, so an extra colon is reported
    // as not being a link code. The version must be the exact text "1": "01" has the value 1 but
    // is still refused, and text that is no number is reported as version 0. An unreadable expiry
    // in field 8 shares its error text with keys, signatures and nonces of the wrong length.
    const Case cases[] = {
        {good + QStringLiteral(":"), notLink},
        {with(0, QStringLiteral("Tessarin-link")), notLink},
        {QStringLiteral("tessarin-user:1:00"), notLink},
        {with(1, QStringLiteral("2")), ProtoError::unsupportedVersion(2)},
        {with(1, QStringLiteral("x")), ProtoError::unsupportedVersion(0)},
        {with(1, QStringLiteral("01")), ProtoError::unsupportedVersion(1)},
        {with(1, QString()), ProtoError::unsupportedVersion(0)},
        {with(4, fields[4].left(42)), badBytes},                  // 31 bytes
        {with(5, fields[5] + QStringLiteral("AA")), badBytes},    // 33 bytes
        {with(7, fields[7].left(84)), badBytes},                  // 63 bytes
        {with(9, QStringLiteral("!!!!")), badBytes},
        {with(8, QString()), badBytes},
        {with(8, QStringLiteral("12x")), badBytes},
        {with(2, QString()), ProtoError::malformed(QStringLiteral("不是 32 位十六进制标识符: "))},
        {with(3, fields[3].left(31)), ProtoError::malformed(QStringLiteral("不是 32 位十六进制标识符: ") + fields[3].left(31))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrown<ProtoError>([&] { DeviceLinkSession::Offer::parse(c.text); }), c.error) << c.text.toStdString();
    // Surrounding whitespace is trimmed, and a negative expiry parses as it stands: parsing checks
    // that the field is a number, not that the offer is still current.
    EXPECT_EQ(DeviceLinkSession::Offer::parse(QStringLiteral("  ") + with(8, QStringLiteral("-5")) + QStringLiteral(" \n")).spkExpiresAt, -5);
}
