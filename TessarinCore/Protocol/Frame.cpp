/*
 * Builds the client's frames and decodes the server's. Outgoing frames all pass through make(),
 * which puts the type byte in front of a payload with big-endian integers. decodeInbound() splits
 * off that byte, checks the payload size for the type and only then reads fields at fixed offsets;
 * a delivered envelope is handed on to Envelope::decode(), whose errors pass through to the
 * caller.
 */
#include "TessarinCore/Protocol/Frame.h"

#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/ProtoError.h"

namespace tessarin::Frame {

std::optional<Code> codeFromRaw(std::uint16_t raw)
{
    // Code has a fixed 16-bit underlying type, so casting an unlisted number is well defined; it
    // matches no case and falls through to the empty result.
    switch (static_cast<Code>(raw)) {
    case Code::badFrame:
    case Code::badEnvelope:
    case Code::badHeader:
    case Code::notSender:
    case Code::noTargets:
    case Code::tooLarge:
    case Code::rateLimited:
    case Code::unauthorized:
    case Code::internalError:
        return static_cast<Code>(raw);
    }
    return std::nullopt;
}

QByteArray make(std::uint8_t type, const QByteArray& payload)
{
    QByteArray out;
    out.reserve(payload.size() + 1);
    out.append(static_cast<char>(type));
    out.append(payload);
    return out;
}

QByteArray send(const QByteArray& encodedEnvelope) { return make(Type::send, encodedEnvelope); }
QByteArray sendEphemeral(const QByteArray& encodedEnvelope) { return make(Type::sendEphemeral, encodedEnvelope); }

QByteArray ack(std::uint64_t envelopeID)
{
    QByteArray payload;
    bytes::appendUInt64BE(payload, envelopeID);
    return make(Type::ack, payload);
}

// Always 11 bytes: the type, 8 for `after` and 2 for `limit`.
QByteArray backlogRequest(std::uint64_t after, std::uint16_t limit)
{
    QByteArray payload;
    bytes::appendUInt64BE(payload, after);
    bytes::appendUInt16BE(payload, limit);
    return make(Type::backlogRequest, payload);
}

QByteArray ping() { return make(Type::ping, {}); }

Inbound decodeInbound(QByteArrayView message)
{
    if (message.isEmpty())
        throw ProtoError::truncated();
    const auto type = static_cast<std::uint8_t>(message[0]);
    // A message of just the type byte gives an empty payload here, which is valid for pong and
    // momentsChanged.
    const QByteArrayView payload = message.sliced(1);
    const auto requireSize = [&](bool ok) {
        if (!ok)
            throw ProtoError::truncated();
    };
    // Does no size check of its own, so each case calls requireSize first. Values from 2^63 up
    // come out negative.
    const auto signed64 = [&](qsizetype offset) { return static_cast<qint64>(bytes::readUInt64BE(payload, offset)); };

    switch (type) {
    case Type::deliver:
        requireSize(payload.size() >= 8);
        return Deliver{signed64(0), Envelope::decode(payload.sliced(8))};
    case Type::accepted:
        requireSize(payload.size() == 24);
        // The 24 bytes are a 16-byte message id followed by the 8-byte envelope id at offset 16.
        return Accepted{MessageID::fromBytes(payload.first(16)), signed64(16)};
    case Type::error:
        requireSize(payload.size() >= 2);
        // Invalid sequences become the replacement character; decoding never fails here.
        return Error{bytes::readUInt16BE(payload, 0), QString::fromUtf8(payload.sliced(2))};
    case Type::backlog:
        requireSize(payload.size() == 8);
        return Backlog{signed64(0)};
    // Any payload is ignored here, unlike for momentsChanged.
    case Type::pong:
        return Pong{};
    case Type::momentsChanged:
        if (!payload.isEmpty())
            throw ProtoError::malformed(QStringLiteral("MomentsChanged payload"));
        return MomentsChanged{};
    // Client types such as 0x01 also end up here, since they are not valid from the server.
    default:
        throw ProtoError::malformed(QStringLiteral("未知帧类型 0x%1").arg(int(type), 0, 16));
    }
}

} // namespace tessarin::Frame
