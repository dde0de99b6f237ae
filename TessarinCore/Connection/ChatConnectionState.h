#pragma once

#include <QString>

namespace tessarin {

// Where the chat connection stands. Two states are equal when their kinds are equal and, for
// waitingToReconnect, their attempts too.
struct ChatConnectionState {
    enum class Kind { idle, connecting, connected, waitingToReconnect, stopped };

    Kind kind = Kind::idle;
    int attempt = 0; // only for waitingToReconnect, at least 1

    static ChatConnectionState idle() { return {Kind::idle, 0}; }
    static ChatConnectionState connecting() { return {Kind::connecting, 0}; }
    static ChatConnectionState connected() { return {Kind::connected, 0}; }
    static ChatConnectionState waitingToReconnect(int attempt) { return {Kind::waitingToReconnect, attempt}; }
    static ChatConnectionState stopped() { return {Kind::stopped, 0}; }

    friend bool operator==(const ChatConnectionState&, const ChatConnectionState&) = default;

    // For logs: "connecting", "waitingToReconnect(attempt: 2)".
    QString description() const;
};

} // namespace tessarin
