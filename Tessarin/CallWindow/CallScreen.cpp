/*
 * Turns the coordinator's state into a shown or removed CallScreenContent. Each currentChanged
 * signal runs follow, which creates the content, hands it the new snapshot or drops it. Button
 * presses go the other way, through the actions given to the content, and their effect comes back
 * as a later change of state. Two timers run beside this: one moves the duration on, the other
 * refreshes the microphone mode.
 */
#include "Tessarin/CallWindow/CallScreen.h"

#include "Tessarin/CallWindow/CallScreenContent.h"
#include "Tessarin/Calls/MicrophoneModeMonitor.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// Presses start the coordinator's work and never wait for it; a call that is no longer live
// makes the coordinator ignore them.
void request(QPointer<CallCoordinator> coordinator, QCoro::Task<void> (CallCoordinator::*operation)())
{
    // The coordinator and method are parameters, not captures: a coroutine copies its parameters
    // into its own frame, while captures would be gone with this temporary lambda once the first
    // suspension returns to the caller.
    [](QPointer<CallCoordinator> calls, QCoro::Task<void> (CallCoordinator::*run)()) -> QCoro::Task<void> {
        if (!calls)
            co_return;
        QCoro::Task<void> running = (calls.data()->*run)();
        co_await std::move(running);
    }(std::move(coordinator), operation);
}

} // namespace

CallScreen::CallScreen(CallCoordinator& coordinator, std::shared_ptr<CallClock> clock, QString peerName,
                       MicrophoneModeMonitor& microphoneMode, ProfileAvatarStore* avatarStore, QWidget* parent)
    : QWidget(parent), m_coordinator(&coordinator), m_clock(std::move(clock)), m_peerName(std::move(peerName)),
      m_microphoneMode(microphoneMode), m_avatarStore(avatarStore)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Recorded before the first follow, so a call that is already active when the screen opens is
    // not taken for one that has just become active.
    if (coordinator.current())
        m_phase = coordinator.current()->phase;
    m_durationTick.setInterval(1000);
    connect(&m_durationTick, &QTimer::timeout, this, [this] {
        if (m_content)
            m_content->setNow(m_clock->now());
    });
    m_modeRefresh.setInterval(1000);
    connect(&m_modeRefresh, &QTimer::timeout, &m_microphoneMode, &MicrophoneModeMonitor::refresh);
    m_modeRefresh.start();
    m_microphoneMode.refresh();
    connect(&coordinator, &CallCoordinator::currentChanged, this, &CallScreen::follow);
    follow();
}

CallScreen::~CallScreen() = default;

QString CallScreen::formatDuration(const QDateTime& connectedAt, const QDateTime& now)
{
    // Whole seconds, truncated toward zero.
    const qint64 value = qMax<qint64>(0, connectedAt.msecsTo(now) / 1000);
    // 59,900 ms gives 59 and "00:59"; 3,725 seconds give "1:02:05". A clock reading before the
    // connection is held at zero.
    if (value >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", value / 3600, (value % 3600) / 60, value % 60);
    return QString::asprintf("%02lld:%02lld", value / 60, value % 60);
}

void CallScreen::follow()
{
    if (!m_coordinator)
        return;
    const std::optional<CallCoordinator::ActiveCall>& current = m_coordinator->current();
    const std::optional<CallPhase> phase = current ? std::optional<CallPhase>(current->phase) : std::nullopt;
    // Must be worked out before m_phase is overwritten, as it compares the old phase with the new
    // one.
    const bool becameActive = phase != m_phase && phase && phase->kind == CallPhase::Kind::active;
    m_phase = phase;

    // An active call without a connection time has no duration to move on. A timer already running
    // is left alone, since restarting it at each state change would push the next tick back.
    const bool timed = current && current->phase.kind == CallPhase::Kind::active && current->connectedAt;
    if (!timed)
        m_durationTick.stop();
    else if (!m_durationTick.isActive())
        m_durationTick.start();

    if (!current) {
        // Later: a press on the content may be what is running now.
        if (m_content) {
            // Deletion waits for the event loop, so the content is hidden at once, and the pointer
            // is cleared below so that the next call builds a fresh one.
            m_content->hide();
            m_content->deleteLater();
        }
        m_content = nullptr;
    } else if (m_content) {
        m_content->setCall(*current, m_clock->now());
    } else {
        // The buttons may outlive the coordinator, so the actions hold a guarded pointer and check
        // it at the press.
        const QPointer<CallCoordinator> calls = m_coordinator;
        CallScreenActions actions{
            [calls] { request(calls, &CallCoordinator::accept); },
            [calls] { request(calls, &CallCoordinator::decline); },
            [calls] { request(calls, &CallCoordinator::hangUp); },
            [calls] {
                if (calls)
                    calls->toggleMute();
            },
        };
        m_content = new CallScreenContent(*current, m_peerName, m_microphoneMode, m_avatarStore, std::move(actions));
        // The content's constructor draws without a time, so an active call would read "00:00"
        // until the next tick.
        m_content->setNow(m_clock->now());
        layout()->addWidget(m_content);
    }
    // Only a change into the active phase offers voice isolation, not a screen opened on one.
    if (becameActive)
        m_microphoneMode.promptIfNeeded();
}

void CallScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    gradient.setColorAt(1, QColor::fromRgbF(0.06f, 0.06f, 0.06f));
    painter.fillRect(rect(), gradient);
}

} // namespace tessarin
