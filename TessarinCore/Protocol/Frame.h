/*
 * Defines the type bytes, the decoded payloads and the functions that turn frames into bytes and
 * back. Outgoing frames exist only as bytes, and the two send functions expect an envelope that is
 * already encoded. An incoming message becomes one alternative of Inbound, and which alternative
 * it holds tells the caller the frame type.
 */
#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Envelope.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// One binary WebSocket message between client and server: a type byte and its payload.
namespace tessarin::Frame {

namespace Type {
inline constexpr std::uint8_t send = 0x01;
inline constexpr std::uint8_t ack = 0x02;
inline constexpr std::uint8_t backlogRequest = 0x05;
inline constexpr std::uint8_t ping = 0x06;
inline constexpr std::uint8_t sendEphemeral = 0x07;
// From here on come the types decodeInbound() accepts, with the top bit set; the ones above are
// written by the client and have it clear.
inline constexpr std::uint8_t deliver = 0x81;
inline constexpr std::uint8_t accepted = 0x82;
inline constexpr std::uint8_t error = 0x83;
inline constexpr std::uint8_t backlog = 0x84;
inline constexpr std::uint8_t pong = 0x86;
inline constexpr std::uint8_t momentsChanged = 0x87;
} // namespace Type

// The server's error codes.
enum class Code : std::uint16_t {
    badFrame = 1001,
    badEnvelope = 1002,
    badHeader = 1003,
    notSender = 1004,
    noTargets = 1005,
    tooLarge = 1006,
    rateLimited = 1007,
    unauthorized = 1401,
    internalError = 1500,
};
// Turns Error::code into a listed value: 1401 gives unauthorized, 1008 gives nothing.
std::optional<Code> codeFromRaw(std::uint16_t raw);

struct Deliver {
    // Unsigned on the wire; converting it back to unsigned for ack() restores the same 64 bits.
    qint64 envID = 0;
    Envelope envelope;
    friend bool operator==(const Deliver&, const Deliver&) = default;
};
struct Accepted {
    MessageID messageID;
    qint64 envID = 0;
    friend bool operator==(const Accepted&, const Accepted&) = default;
};
struct Backlog {
    qint64 count = 0;
    friend bool operator==(const Backlog&, const Backlog&) = default;
};
struct Error {
    std::uint16_t code = 0; // as received, so unknown codes survive
    QString message;
    friend bool operator==(const Error&, const Error&) = default;
};
// Has no fields: being the held alternative is the whole message.
struct Pong {
    friend bool operator==(const Pong&, const Pong&) = default;
};
struct MomentsChanged {
    friend bool operator==(const MomentsChanged&, const MomentsChanged&) = default;
};

using Inbound = std::variant<Deliver, Accepted, Backlog, Error, Pong, MomentsChanged>;

// Prepends the type byte without checking that the payload fits the type.
QByteArray make(std::uint8_t type, const QByteArray& payload);
QByteArray send(const QByteArray& encodedEnvelope);
QByteArray sendEphemeral(const QByteArray& encodedEnvelope);
QByteArray ack(std::uint64_t envelopeID);
QByteArray backlogRequest(std::uint64_t after, std::uint16_t limit);
QByteArray ping();

// Throws ProtoError for a message that is not a well-formed server frame.
Inbound decodeInbound(QByteArrayView message);

} // namespace tessarin::Frame
