#include "Tessarin/CallWindow/CallWindow.h"

#include "Tessarin/Calls/CallCoordinator.h"
#include "Tessarin/Calls/EndedCallClearing.h"

namespace tessarin {

CallWindow::CallWindow(std::shared_ptr<CallClock> clock, ProfileAvatarStore* avatarStore, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)), m_avatarStore(avatarStore)
{
}

CallWindow::~CallWindow()
{
    for (const CallCancelToken& token : std::as_const(m_finishing))
        token->cancel();
    if (m_controller) {
        disconnect(m_controller, nullptr, this, nullptr);
        m_controller->closeFromCallState();
        delete m_controller;
    }
}

void CallWindow::show(CallCoordinator& coordinator, MicrophoneModeMonitor& microphoneMode, const QString& peerName,
                      const QWidget* anchor)
{
    if (m_controller) {
        if (!coordinator.current() || m_controller->callId() == coordinator.current()->callId) {
            m_controller->followLevel();
            return;
        }
        // Another call, ringing while the last one's end is still shown: it gets its own window,
        // with its own peer's name.
        m_controller->closeFromCallState();
    }
    // The call's own ending would otherwise bring back the window the user just closed.
    if (coordinator.current() && coordinator.current()->callId == m_closedByHand)
        return;
    auto* controller = new CallWindowController(coordinator, m_clock, microphoneMode, m_avatarStore, peerName, anchor);
    m_controller = controller;
    connect(controller, &CallWindowController::closed, this, [this, controller] { closed(controller); });
    controller->show();
    controller->raise();
    controller->activateWindow();
}

void CallWindow::close()
{
    if (m_controller)
        m_controller->closeFromCallState();
}

void CallWindow::closed(CallWindowController* controller)
{
    if (m_controller == controller)
        m_controller = nullptr;
    controller->deleteLater();
    CallCoordinator* coordinator = controller->coordinator();
    if (controller->closingFromCallState() || !coordinator || !coordinator->current())
        return;
    const CallCoordinator::ActiveCall& current = *coordinator->current();
    m_closedByHand = current.callId;
    if (current.phase.isEnded()) {
        clearEndedCall(*coordinator);
        return;
    }
    // A finished close's task no longer holds its token.
    m_finishing.removeIf([](const CallCancelToken& token) { return token.use_count() == 1; });
    CallCancelToken token = newCancelToken();
    m_finishing.append(token);
    finish(coordinator, m_clock, current.callId, current.phase.kind == CallPhase::Kind::incoming, token);
}

QCoro::Task<void> CallWindow::finish(QPointer<CallCoordinator> coordinator, std::shared_ptr<CallClock> clock,
                                     QString callId, bool decline, CallCancelToken token)
{
    QCoro::Task<void> ending = decline ? coordinator->decline() : coordinator->hangUp();
    co_await std::move(ending);
    // A cancelled wait goes straight on to the check.
    co_await clock->sleep(finishDelayMs, token);
    if (!coordinator)
        co_return;
    // Only the ended call this close produced is cleared.
    const std::optional<CallCoordinator::ActiveCall>& current = coordinator->current();
    if (!current || current->callId != callId || current->phase.isLive())
        co_return;
    clearEndedCall(*coordinator);
}

} // namespace tessarin
