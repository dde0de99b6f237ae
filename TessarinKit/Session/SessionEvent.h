#pragma once

#include "TessarinCore/Connection/ChatConnection.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Session/CallSignal.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace tessarin {

// What the session engine reports to the application model.
namespace SessionEvents {
struct ConnectionState {
    ChatConnection::State state;
};
struct MessageReceived {
    MessageRecord record;
};
struct MessageAccepted {
    MessageID messageID;
    qint64 envID = 0;
};
// A message taken back by its sender (on this device, another of ours, or the peer's): screens
// that hold a copy of its text drop it.
struct MessageRecalled {
    MessageID messageID;
    ConversationID conversationID;
};
struct IdentityChanged {
    UserID userID;
    QByteArray previous; // the identity signing key pinned before
};
struct GhostDevicesRejected {
    UserID userID;
    int count = 0;
};
struct Typing {
    UserID userID;
    DeviceID deviceID;
    ConversationID conversationID;
    bool active = true;
};
struct CallSignalReceived {
    CallSignal signal;
};
struct Error {
    QString text;
};
struct PrekeysRotated {};
struct MomentsChanged {};
struct SessionRevoked {};
} // namespace SessionEvents

using SessionEvent = std::variant<SessionEvents::ConnectionState, SessionEvents::MessageReceived,
                                  SessionEvents::MessageAccepted, SessionEvents::IdentityChanged,
                                  SessionEvents::GhostDevicesRejected, SessionEvents::Typing,
                                  SessionEvents::CallSignalReceived, SessionEvents::Error,
                                  SessionEvents::PrekeysRotated, SessionEvents::MomentsChanged,
                                  SessionEvents::SessionRevoked, SessionEvents::MessageRecalled>;

} // namespace tessarin
