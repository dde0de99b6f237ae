#pragma once

#include "Tessarin/Model/ModelTask.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Messaging/TypingActivationWindow.h"

#include <QHash>

#include <limits>
#include <memory>
#include <optional>

namespace tessarin {

// The conversation the user is reported as typing in.
struct OutgoingTypingState {
    ConversationID conversationID;
    UserID peerID;
    friend bool operator==(const OutgoingTypingState&, const OutgoingTypingState&) = default;
};

// A peer's device that is typing.
struct RemoteTypingState {
    UserID userID;
    ConversationID conversationID;
    friend bool operator==(const RemoteTypingState&, const RemoteTypingState&) = default;
};

// One queued typing notice. The next one waits until this one has finished.
struct TypingSend {
    TaskHandle control = newTask();
    bool finished = false;
    Wakeup finishedWakeup;
};

// Typing notices both ways: what the model keeps between calls.
struct TypingState {
    static constexpr qint64 distantPast = std::numeric_limits<qint64>::min() / 2;

    QHash<DeviceID, RemoteTypingState> remoteTyping;
    QHash<DeviceID, TaskHandle> remoteTypingExpiry;
    std::optional<OutgoingTypingState> outgoingTyping;
    TaskHandle typingIdleTask;
    std::shared_ptr<TypingSend> typingSendTask;
    qint64 lastTypingSent = distantPast; // milliseconds since 1970
    QHash<ConversationID, TypingActivationWindow> typingActivation;
};

} // namespace tessarin
