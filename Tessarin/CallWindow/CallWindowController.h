#pragma once

#include "Platform/CallMedia/CallClock.h"

#include <QPointer>
#include <QWidget>

namespace tessarin {

class CallCoordinator;
class CallScreen;
class MicrophoneModeMonitor;
class ProfileAvatarStore;

// The call window itself: a fixed 360 × 560 window hosting the call screen, kept above other
// windows while a call is ringing here. Created only by CallWindow.
class CallWindowController : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize contentSize{360, 560};

    // Placed over `anchor`'s window where one is given.
    CallWindowController(CallCoordinator& coordinator, std::shared_ptr<CallClock> clock,
                         MicrophoneModeMonitor& microphoneMode, ProfileAvatarStore* avatarStore, const QString& peerName,
                         const QWidget* anchor = nullptr);
    ~CallWindowController() override;

    CallCoordinator* coordinator() const;
    // The call the window was opened for.
    const QString& callId() const { return m_callId; }
    CallScreen* screen() const;
    // Above other windows while the call rings here, at the normal level otherwise.
    void followLevel();
    bool isFloating() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
    // Closes the window because the call no longer needs it: the call is left alone.
    void closeFromCallState();
    bool closingFromCallState() const { return m_closingFromCallState; }

signals:
    // The window closed; by the user unless closingFromCallState().
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<CallCoordinator> m_coordinator;
    QString m_callId;
    QPointer<CallScreen> m_screen;
    bool m_closingFromCallState = false;
    bool m_closed = false;
};

} // namespace tessarin
