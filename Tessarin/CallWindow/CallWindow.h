#pragma once

#include "Platform/CallMedia/CallClock.h"
#include "Tessarin/CallWindow/CallWindowController.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace tessarin {

class CallCoordinator;
class MicrophoneModeMonitor;
class ProfileAvatarStore;

// The one call window of the shell: shown while the coordinator has a current call, closed when
// it has none. A user who closes it ends the call: an incoming call is declined, any other live
// call hung up, and the ended call cleared a moment later.
class CallWindow : public QObject {
    Q_OBJECT
public:
    // How long after a hand close the ended call stays before it is cleared.
    static constexpr qint64 finishDelayMs = 1500;

    // `clock` is the coordinator's; `avatarStore` holds the peers' pictures.
    CallWindow(std::shared_ptr<CallClock> clock, ProfileAvatarStore* avatarStore, QObject* parent = nullptr);
    ~CallWindow() override;

    // Opens the window for the current call, or only follows its level when one is open for it.
    // A call whose window the user closed gets none again.
    // A new window opens over `anchor`'s window.
    void show(CallCoordinator& coordinator, MicrophoneModeMonitor& microphoneMode, const QString& peerName,
              const QWidget* anchor = nullptr);
    // Closes the window because the call state no longer needs it.
    void close();
    CallWindowController* controller() const { return m_controller; }

private:
    void closed(CallWindowController* controller);
    static QCoro::Task<void> finish(QPointer<CallCoordinator> coordinator, std::shared_ptr<CallClock> clock,
                                    QString callId, bool decline, CallCancelToken token);

    std::shared_ptr<CallClock> m_clock;
    ProfileAvatarStore* m_avatarStore;
    QString m_closedByHand; // the call whose window the user closed
    QPointer<CallWindowController> m_controller;
    QList<CallCancelToken> m_finishing;
};

} // namespace tessarin
