/*
 * Runs both ends of a device link. The new device calls makeOffer and shows qrString; the
 * signed-in device calls parse, authorize and, after confirmCode, sealPayload. The new device must
 * pass the hello to acceptHello before openPayload will take the sealed data. Both ends reach the
 * same key, nonce and code through agree, and both bind the payload to the offer's transcript, so
 * a difference in one offer field makes opening fail.
 */
#include "TessarinCore/DeviceLink/DeviceLinkSession.h"

#include "Platform/Crypto/ChaChaPoly.h"
#include "Platform/Crypto/SecureRandom.h"
#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Crypto/SignedPrekey.h"
#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinCore/Protocol/ProtoError.h"

#include <QRegularExpression>
#include <QStringList>

namespace tessarin::DeviceLinkSession {

namespace {

const QString scheme = QStringLiteral("tessarin-link");
constexpr int fieldCount = 10;
constexpr qsizetype helloSize = 32;

QString base64url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> fromBase64url(const QString& field, qsizetype expectedSize)
{
    QByteArray text = field.toLatin1();
    // toLatin1 replaces characters it cannot represent, so the round trip refuses such text before
    // decoding.
    if (QString::fromLatin1(text) != field)
        return std::nullopt;
    text.replace('-', '+').replace('_', '/');
    // Restores the padding that base64url leaves out: 32 bytes are written as 43 characters and
    // need one "=", 16 bytes as 22 characters and need two.
    while (text.size() % 4 != 0)
        text.append('=');
    // Without the abort option Qt would skip invalid characters. The size test then keeps keys,
    // signature and nonce at their fixed lengths.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<qint64> decimal(const QString& field)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(field).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = field.toLongLong(&ok, 10);
    // A number beyond the qint64 range matches the pattern but leaves ok false, and so gives
    // nullopt.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// X25519 gives both ends the same secret from their own private and the other's public key. Device
// id and nonce come from the offer on either side, so the derived values match too.
Derived agree(const crypto::X25519PrivateKey& own, QByteArrayView peer, const Offer& offer)
{
    QByteArray secret = own.sharedSecret(crypto::X25519PublicKey::fromRaw(peer.toByteArray()));
    Derived derived = derive(secret, offer.deviceID.toByteArray(), offer.nonce);
    // Overwrites the raw secret once the derived values exist; it must stay after derive, which
    // reads it.
    secret.fill('\0');
    return derived;
}

} // namespace

const char* CodeNotConfirmed::what() const noexcept { return "设备链接的确认码尚未核对"; }

Authorization::Authorization(Offer offer, crypto::X25519PrivateKey ephemeral, Derived derived)
    : m_offer(std::move(offer)), m_ephemeral(std::move(ephemeral)), m_derived(std::move(derived))
{
}

QString Offer::qrString() const
{
    // The order must match the indices in parse. Hex, decimal and base64url contain no colon, so
    // the text splits back into ten fields.
    return QStringList{scheme,
                       QString::number(version),
                       sessionID.hex(),
                       deviceID.hex(),
                       base64url(dkSigPub),
                       base64url(dkDhPub),
                       base64url(spkPub),
                       base64url(spkSig),
                       QString::number(spkExpiresAt),
                       base64url(nonce)}
        .join(QLatin1Char(':'));
}

Offer Offer::parse(const QString& text)
{
    // Empty parts are kept so that a blank field fails its own check instead of shifting the ones
    // after it.
    const QStringList fields = text.trimmed().split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (fields.size() != fieldCount || fields[0] != scheme)
        throw ProtoError::malformed(QStringLiteral("不是 Tessarin 的设备链接二维码"));
    // Tested before the other fields are decoded. "2" is reported as version 2, while "300", "x"
    // and "+2" are reported as 0.
    if (fields[1] != QLatin1String("1")) {
        bool ok = false;
        const uint version = fields[1].toUInt(&ok, 10);
        throw ProtoError::unsupportedVersion(ok && version <= 255 && !fields[1].isEmpty() && fields[1][0].isDigit()
                                                 ? std::uint8_t(version)
                                                 : 0);
    }
    const auto dkSigPub = fromBase64url(fields[4], 32);
    const auto dkDhPub = fromBase64url(fields[5], 32);
    const auto spkPub = fromBase64url(fields[6], 32);
    const auto spkSig = fromBase64url(fields[7], 64);
    const auto expires = decimal(fields[8]);
    const auto nonce = fromBase64url(fields[9], 16);
    if (!dkSigPub || !dkDhPub || !spkPub || !spkSig || !expires || !nonce)
        throw ProtoError::malformed(QStringLiteral("二维码里的公钥、签名或随机数长度不对"));
    // The version keeps its default of 1, the one value that gets this far.
    Offer offer;
    offer.sessionID = SyncItemID::fromHex(fields[2]);
    offer.deviceID = DeviceID::fromHex(fields[3]);
    offer.dkSigPub = *dkSigPub;
    offer.dkDhPub = *dkDhPub;
    offer.spkPub = *spkPub;
    offer.spkSig = *spkSig;
    offer.spkExpiresAt = *expires;
    offer.nonce = *nonce;
    return offer;
}

// The namespace is spelled out because the member of the same name hides the free function.
SyncItemID Offer::helloSessionID() const { return DeviceLinkSession::helloSessionID(sessionID.toByteArray()); }

QByteArray Offer::transcript() const
{
    // The fields after the label take 1 + 16 + 16 + 96 + 64 + 8 + 16 = 217 bytes. Their sizes are
    // fixed, so no separators are needed, but order and encoding must be identical on both
    // devices.
    QByteArray out;
    out.reserve(233);
    out.append(MessageCrypto::label(Proto::DS::link));
    out.append(char(version));
    out.append(sessionID.toByteArray());
    out.append(deviceID.toByteArray());
    out.append(dkSigPub).append(dkDhPub).append(spkPub).append(spkSig);
    bytes::appendUInt64BE(out, std::uint64_t(spkExpiresAt));
    out.append(nonce);
    return out;
}

Attempt makeOffer(const QDateTime& now, qint64 prekeyLifetimeSeconds)
{
    auto dkSig = crypto::Ed25519PrivateKey::generate();
    auto dkDh = crypto::X25519PrivateKey::generate();
    auto spk = crypto::X25519PrivateKey::generate();
    Offer offer;
    offer.deviceID = DeviceID::random();
    offer.spkExpiresAt = now.toMSecsSinceEpoch() + prekeyLifetimeSeconds * 1000;
    offer.dkSigPub = dkSig.publicKey().raw();
    offer.dkDhPub = dkDh.publicKey().raw();
    offer.spkPub = spk.publicKey().raw();
    // The signature covers device id, public key and expiry, so all three must be set before this.
    // The prekey id 0 must match the one authorize verifies.
    offer.spkSig = SignedPrekey::sign(offer.deviceID, 0, offer.spkPub, offer.spkExpiresAt, dkSig);
    offer.sessionID = SyncItemID::random();
    offer.nonce = crypto::randomBytes(16);
    return Attempt{offer, dkSig, dkDh, spk, std::nullopt};
}

SyncItemID helloSessionID(QByteArrayView sessionID)
{
    crypto::Sha256 sha;
    sha.update(MessageCrypto::label(Proto::DS::linkHello));
    sha.update(sessionID);
    return SyncItemID::fromBytes(sha.finalize().left(16));
}

Authorization authorize(const Offer& offer)
{
    // The new device's first prekey must carry its own signing key's signature.
    if (offer.dkSigPub.size() != 32
        || !SignedPrekey::verify(offer.spkSig, offer.deviceID, 0, offer.spkPub, offer.spkExpiresAt,
                                 crypto::Ed25519PublicKey::fromRaw(offer.dkSigPub)))
        throw ProtoError::signatureInvalid();
    auto ephemeral = crypto::X25519PrivateKey::generate();
    // Must run before the ephemeral key is moved into the Authorization, which keeps it to produce
    // the hello.
    Derived derived = agree(ephemeral, offer.dkDhPub, offer);
    return Authorization(offer, std::move(ephemeral), std::move(derived));
}

QString acceptHello(QByteArrayView hello, Attempt& attempt)
{
    if (hello.size() != helloSize)
        throw ProtoError::badKeyLength(helloSize, hello.size());
    const Derived derived = agree(attempt.dkDh, hello, attempt.offer);
    // Stored only after the agreement succeeded, so a hello that throws leaves the attempt as it
    // was. The key is not kept; openPayload derives it again.
    attempt.hello = hello.toByteArray();
    return derived.code;
}

QByteArray sealPayload(QByteArrayView payload, const Authorization& authorization)
{
    if (!authorization.isConfirmed())
        throw CodeNotConfirmed();
    const Derived& derived = authorization.derived();
    // The hello travels in front in the clear so the receiver can compare it with the one whose
    // code was shown.
    return authorization.hello()
        + crypto::ChaChaPoly::seal(derived.key, derived.nonce, payload, authorization.offer().transcript());
}

Opened openPayload(QByteArrayView sealed, const Attempt& attempt)
{
    // Room for the 32-byte hello, the tag and at least one byte of payload, which also makes the
    // split below valid.
    if (sealed.size() < helloSize + Proto::tagSize + 1)
        throw ProtoError::truncated();
    // Without a hello the user has not compared codes on this device yet.
    const QByteArrayView hello = sealed.first(helloSize);
    if (!attempt.hello || *attempt.hello != hello)
        throw ProtoError::linkHelloMismatch();
    const Derived derived = agree(attempt.dkDh, hello, attempt.offer);
    // Uses the transcript of the locally held offer, not anything read from the sealed data.
    QByteArray payload =
        MessageCrypto::open(sealed.sliced(helloSize), derived.key, derived.nonce, attempt.offer.transcript());
    return Opened{std::move(payload), derived.code};
}

Derived derive(QByteArrayView secret, QByteArrayView deviceID, QByteArrayView nonce)
{
    return DeviceLink::derive(secret, deviceID, nonce);
}

} // namespace tessarin::DeviceLinkSession
