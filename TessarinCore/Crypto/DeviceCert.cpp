/*
 * Turns a device certificate into bytes and back, and binds it to an Ed25519 signature.
 * signedBytes() fixes the field order that serialized(), sign(), verify() and parse() depend on,
 * and labelled() puts the same label in front for signing and for checking. A field changed after
 * sign() needs a new signature.
 */
#include "TessarinCore/Crypto/DeviceCert.h"

#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/ByteReader.h"
#include "TessarinCore/Protocol/ProtoError.h"

namespace tessarin {

namespace {
QByteArray labelled(std::string_view label, const QByteArray& signedBytes)
{
    return MessageCrypto::label(label).toByteArray() + signedBytes;
}
} // namespace

QByteArray DeviceCert::signedBytes() const
{
    QByteArray out;
    out.reserve(Proto::deviceCertBodySize);
    out.append(char(certVersion));
    out.append(userID.toByteArray());
    out.append(deviceID.toByteArray());
    out.append(dkSigPub);
    out.append(dkDhPub);
    out.append(char(Proto::rawValue(platform)));
    bytes::appendUInt64BE(out, std::uint64_t(issuedAt));
    return out;
}

QByteArray DeviceCert::serialized() const { return signedBytes() + sig; }

void DeviceCert::sign(const crypto::Ed25519PrivateKey& identityKey)
{
    sig = identityKey.sign(labelled(Proto::DS::deviceCert, signedBytes()));
}

bool DeviceCert::verify(const crypto::Ed25519PublicKey& identityKey) const noexcept
{
    if (certVersion != 1 || sig.size() != Proto::signatureSize)
        return false;
    // verify() is noexcept, so an exception that escaped from building the bytes or checking them
    // would end the program; it counts as a failed check instead.
    try {
        return identityKey.verify(sig, labelled(Proto::DS::deviceCert, signedBytes()));
    } catch (...) {
        return false;
    }
}

DeviceCert DeviceCert::parse(QByteArrayView bytes)
{
    if (bytes.size() != Proto::deviceCertSize)
        throw ProtoError::malformed(QStringLiteral("DeviceCert 应为 %1 字节，实际 %2").arg(Proto::deviceCertSize).arg(bytes.size()));
    // Offset 97 is 1 version byte, two ids of 16 and two keys of 32. Looking ahead refuses an
    // unknown platform before any field is filled.
    const std::uint8_t platformByte = std::uint8_t(bytes[97]);
    const auto platform = Proto::fromRaw<Proto::Platform>(platformByte);
    if (!platform)
        throw ProtoError::malformed(QStringLiteral("未知平台码 %1").arg(platformByte));
    ByteReader reader(bytes);
    DeviceCert cert;
    cert.certVersion = reader.readUInt8();
    cert.userID = UserID::fromBytes(reader.read(16));
    cert.deviceID = DeviceID::fromBytes(reader.read(16));
    cert.dkSigPub = reader.read(32);
    cert.dkDhPub = reader.read(32);
    // Skips the platform byte, already decoded above, so that the reader stands at issuedAt.
    reader.readUInt8();
    cert.platform = *platform;
    cert.issuedAt = qint64(reader.readUInt64());
    cert.sig = reader.read(64);
    return cert;
}

crypto::Ed25519PublicKey DeviceCert::signingKey() const { return crypto::Ed25519PublicKey::fromRaw(dkSigPub); }

crypto::X25519PublicKey DeviceCert::agreementKey() const { return crypto::X25519PublicKey::fromRaw(dkDhPub); }

} // namespace tessarin
