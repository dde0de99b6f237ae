#pragma once

#include "Tessarin/CallWindow/CallWindow.h"

#include <QObject>
#include <QPointer>

namespace tessarin {

class CallCoordinator;
class MicrophoneModeMonitor;
class ProfileAvatarStore;

// The shell's side of the call window: follows the coordinator's current call, showing the
// window with the peer's name while there is one and closing it when there is none.
class CallWindowHook : public QObject {
    Q_OBJECT
public:
    // `clock` is the coordinator's; `avatarStore` holds the peers' pictures (none: the defaults show).
    CallWindowHook(CallCoordinator& coordinator, MicrophoneModeMonitor& microphoneMode, std::shared_ptr<CallClock> clock,
                   ProfileAvatarStore* avatarStore, QObject* parent = nullptr);

    CallWindow& window() { return m_window; }

private:
    void follow();

    QPointer<CallCoordinator> m_coordinator;
    MicrophoneModeMonitor& m_microphoneMode;
    CallWindow m_window;
};

} // namespace tessarin
