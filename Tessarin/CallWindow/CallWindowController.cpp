/*
 * A fixed-size top-level window that holds a CallScreen for the call it was opened on. It floats
 * above other windows while that coordinator's call is incoming, and followLevel drops or restores
 * this as the phase changes. Closing by hand and by closeFromCallState both end in closeEvent,
 * which emits closed once; the flag set by closeFromCallState lets the receiver tell them apart.
 */
#include "Tessarin/CallWindow/CallWindowController.h"

#include "Tessarin/CallWindow/CallScreen.h"
#include "Tessarin/Calls/CallCoordinator.h"
#include "Tessarin/Design/WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tessarin {

namespace {

bool ringsHere(const CallCoordinator* coordinator)
{
    return coordinator && coordinator->current() && coordinator->current()->phase.kind == CallPhase::Kind::incoming;
}

} // namespace

CallCoordinator* CallWindowController::coordinator() const
{
    return m_coordinator;
}

CallWindowController::CallWindowController(CallCoordinator& coordinator, std::shared_ptr<CallClock> clock,
                                           MicrophoneModeMonitor& microphoneMode, ProfileAvatarStore* avatarStore,
                                           const QString& peerName, const QWidget* anchor)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_coordinator(&coordinator), m_callId(coordinator.current() ? coordinator.current()->callId : QString())
{
    // Closing the call window never ends the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(CallScreen::tr("语音通话"));
    setFixedSize(contentSize);
    setWindowFlag(Qt::WindowStaysOnTopHint, ringsHere(m_coordinator));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_screen = new CallScreen(coordinator, std::move(clock), peerName, microphoneMode, avatarStore);
    layout->addWidget(m_screen);
    placeWindowOver(this, anchor);
}

CallWindowController::~CallWindowController() = default;

CallScreen* CallWindowController::screen() const
{
    return m_screen;
}

void CallWindowController::followLevel()
{
    const bool floating = ringsHere(m_coordinator);
    // Leaving early matters, since setting the flag would hide and show the window again for
    // nothing.
    if (floating == isFloating())
        return;
    // Changing the flag hides a shown window; it comes back where it was.
    const bool shown = isVisible();
    // Read before the flag changes, while the window is still in its place.
    const QPoint at = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, floating);
    move(at);
    if (shown)
        show();
}

void CallWindowController::closeFromCallState()
{
    // Set before close(), which runs closeEvent and the closed signal before it returns.
    m_closingFromCallState = true;
    close();
}

void CallWindowController::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_closed)
        return;
    // Set before the signal, so a second close, even from a receiver, emits nothing.
    m_closed = true;
    // The screen goes with the window, its timers with it.
    if (m_screen) {
        // Hidden now, deleted once control is back in the event loop.
        m_screen->hide();
        m_screen->deleteLater();
    }
    emit closed();
}

} // namespace tessarin
