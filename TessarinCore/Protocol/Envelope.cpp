/*
 * Converts an envelope to and from one length-prefixed byte string and picks out what is meant for
 * a single device. encode() checks the limits before it writes the first byte, then writes the
 * fields in the order in which decode() reads them, so a layout change has to be made in both.
 * decode() takes each length from the input, lets ByteReader check it against the bytes left, and
 * returns only when the input is used up exactly.
 */
#include "TessarinCore/Protocol/Envelope.h"

#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/ByteReader.h"
#include "TessarinCore/Protocol/ProtoError.h"

#include <QSet>

namespace tessarin {

namespace {
// The largest value a 16-bit length field can hold; the casts in encode() would cut off anything
// above it.
constexpr qsizetype maxFieldBytes = 65535;
// The bytes present even when every variable part is empty: version 1, hdr length 2, signature
// length 1, signature 64, ct length 4, push length 2, wrap count 2.
constexpr qsizetype fixedBytes = 76;
constexpr qsizetype wrapOverhead = 1 + Proto::idSize + 2;
} // namespace

QByteArray Envelope::encode() const
{
    if (sig.size() != Proto::signatureSize)
        throw ProtoError::badSigLength(sig.size());
    if (hdr.size() > maxFieldBytes)
        throw ProtoError::malformed(QStringLiteral("hdr 超过 65535"));
    if (push && push->size() > maxFieldBytes)
        throw ProtoError::malformed(QStringLiteral("push 超过 65535"));
    if (wraps.size() > Proto::maxWraps)
        throw ProtoError::tooManyWraps(wraps.size());

    const qsizetype pushSize = push ? push->size() : 0;
    // Has to add up exactly what is appended below, since the size limit is checked against it.
    // With 16-byte ids, a 100-byte hdr, a 50-byte ct, no push and one 80-byte wrap give 76 + 150 +
    // 19 + 80 = 325.
    qsizetype total = fixedBytes + hdr.size() + ct.size() + pushSize;
    for (const Wrap& wrap : wraps) {
        if (wrap.bytes.size() > maxFieldBytes)
            throw ProtoError::malformed(QStringLiteral("wrap 超过 65535"));
        total += wrapOverhead + wrap.bytes.size();
    }
    if (total > Proto::maxEnvelopeSize)
        throw ProtoError::tooLarge(total);

    QByteArray out;
    out.reserve(total);
    out.append(static_cast<char>(envVersion));
    bytes::appendUInt16BE(out, static_cast<std::uint16_t>(hdr.size()));
    out.append(hdr);
    out.append(static_cast<char>(Proto::signatureSize));
    out.append(sig);
    bytes::appendUInt32BE(out, static_cast<std::uint32_t>(ct.size()));
    out.append(ct);
    bytes::appendUInt16BE(out, static_cast<std::uint16_t>(pushSize));
    if (push)
        out.append(*push);
    bytes::appendUInt16BE(out, static_cast<std::uint16_t>(wraps.size()));
    for (const Wrap& wrap : wraps) {
        out.append(static_cast<char>(Proto::wrapKind));
        out.append(wrap.deviceID.toByteArray());
        bytes::appendUInt16BE(out, static_cast<std::uint16_t>(wrap.bytes.size()));
        out.append(wrap.bytes);
    }
    return out;
}

Envelope Envelope::decode(QByteArrayView bytes)
{
    if (bytes.size() > Proto::maxEnvelopeSize)
        throw ProtoError::tooLarge(bytes.size());
    ByteReader in(bytes);
    Envelope envelope;

    const std::uint8_t version = in.readUInt8();
    if (version != Proto::envelopeVersion)
        throw ProtoError::unsupportedVersion(version);
    envelope.envVersion = version;
    // The inner read consumes the length first, so the outer one starts at the field itself.
    envelope.hdr = in.read(in.readUInt16());

    const std::uint8_t sigLength = in.readUInt8();
    if (sigLength != Proto::signatureSize)
        throw ProtoError::badSigLength(sigLength);
    envelope.sig = in.read(Proto::signatureSize);
    envelope.ct = in.read(in.readUInt32());
    QByteArray push = in.read(in.readUInt16());
    // Length zero stands for no push, so an envelope encoded with an empty push comes back with
    // none and does not compare equal to its source.
    if (!push.isEmpty())
        envelope.push = std::move(push);

    const std::uint16_t count = in.readUInt16();
    // Checked before the count is used to reserve memory.
    if (count > Proto::maxWraps)
        throw ProtoError::tooManyWraps(count);
    QSet<DeviceID> seen;
    seen.reserve(count);
    envelope.wraps.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint8_t kind = in.readUInt8();
        if (kind != Proto::wrapKind)
            throw ProtoError::malformed(QStringLiteral("未知的 wrapKind 0x%1").arg(int(kind), 0, 16));
        const auto device = DeviceID::fromBytes(in.read(Proto::idSize));
        // A second wrap for a device would be unreachable, as wrap() and narrowed() stop at the
        // first match.
        if (seen.contains(device))
            throw ProtoError::duplicateDevice();
        seen.insert(device);
        envelope.wraps.append(Wrap{device, in.read(in.readUInt16())});
    }
    if (in.remaining() > 0)
        throw ProtoError::trailingBytes(in.remaining());
    return envelope;
}

std::optional<QByteArray> Envelope::wrap(const DeviceID& device) const
{
    for (const Wrap& candidate : wraps) {
        if (candidate.deviceID == device)
            return candidate.bytes;
    }
    return std::nullopt;
}

std::optional<Envelope> Envelope::narrowed(const DeviceID& device) const
{
    for (const Wrap& candidate : wraps) {
        // The hdr, sig and ct bytes are carried over unchanged; only the wrap list shrinks.
        if (candidate.deviceID == device)
            return Envelope{envVersion, hdr, sig, ct, push, {candidate}};
    }
    return std::nullopt;
}

} // namespace tessarin
