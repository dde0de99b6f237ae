#pragma once

#include "TessarinCore/Connection/ChatConnectionState.h"
#include "TessarinCore/Protocol/Frame.h"

#include <QString>

#include <variant>

namespace tessarin {

// The items of the chat connection's event stream.
namespace ConnectionEvent {
struct StateChanged {
    ChatConnectionState state;
    friend bool operator==(const StateChanged&, const StateChanged&) = default;
};
// A binary message that decoded as a server frame.
struct Inbound {
    Frame::Inbound frame;
    friend bool operator==(const Inbound&, const Inbound&) = default;
};
// An undecodable message (the socket stays open) or an attempt that failed.
struct TransportError {
    QString text;
    friend bool operator==(const TransportError&, const TransportError&) = default;
};
// The server refused the token; the connection has stopped and will not retry.
struct AuthRejected {
    friend bool operator==(const AuthRejected&, const AuthRejected&) = default;
};
} // namespace ConnectionEvent

using ChatConnectionEvent = std::variant<ConnectionEvent::StateChanged, ConnectionEvent::Inbound,
                                         ConnectionEvent::TransportError, ConnectionEvent::AuthRejected>;

} // namespace tessarin
