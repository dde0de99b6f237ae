#include "Tessarin/CallWindow/CallWindowHook.h"

#include "Tessarin/Calls/CallCoordinator.h"

#include <QWidget>

namespace tessarin {

CallWindowHook::CallWindowHook(CallCoordinator& coordinator, MicrophoneModeMonitor& microphoneMode,
                               std::shared_ptr<CallClock> clock, ProfileAvatarStore* avatarStore, QObject* parent)
    : QObject(parent), m_coordinator(&coordinator), m_microphoneMode(microphoneMode),
      m_window(std::move(clock), avatarStore)
{
    connect(&coordinator, &CallCoordinator::currentChanged, this, &CallWindowHook::follow);
    follow();
}

void CallWindowHook::follow()
{
    if (!m_coordinator)
        return;
    const std::optional<CallCoordinator::ActiveCall>& current = m_coordinator->current();
    if (!current) {
        m_window.close();
        return;
    }
    // The contact's name as the model knows it now, or a short form of the peer's id.
    const QString peerName =
        m_coordinator->displayName ? m_coordinator->displayName(current->peer) : current->peer.shortHex();
    // Over the window it belongs to: a second instance's call window does not cover this one's.
    m_window.show(*m_coordinator, m_microphoneMode, peerName, qobject_cast<const QWidget*>(parent()));
}

} // namespace tessarin
