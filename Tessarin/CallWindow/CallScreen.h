#pragma once

#include "Tessarin/Calls/CallCoordinator.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tessarin {

class CallScreenContent;
class MicrophoneModeMonitor;
class ProfileAvatarStore;

// The call as the user sees it: the coordinator's current call drawn by CallScreenContent, with
// every control only asking the coordinator. Shows nothing while there is no call. While shown it
// keeps the microphone mode fresh and offers voice isolation once a call becomes active.
class CallScreen : public QWidget {
    Q_OBJECT
public:
    // `clock` is the coordinator's: it times the call's duration. `avatarStore` holds the peer's
    // picture; none: the default of the name shows.
    CallScreen(CallCoordinator& coordinator, std::shared_ptr<CallClock> clock, QString peerName,
               MicrophoneModeMonitor& microphoneMode, ProfileAvatarStore* avatarStore, QWidget* parent = nullptr);
    ~CallScreen() override;

    // "mm:ss" of the time since the connection, "h:mm:ss" from an hour on; never negative.
    static QString formatDuration(const QDateTime& connectedAt, const QDateTime& now);

    // The drawn call; absent while there is none.
    CallScreenContent* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<CallCoordinator> m_coordinator;
    std::shared_ptr<CallClock> m_clock;
    QString m_peerName;
    MicrophoneModeMonitor& m_microphoneMode;
    ProfileAvatarStore* m_avatarStore;
    CallScreenContent* m_content = nullptr;
    std::optional<CallPhase> m_phase;
    QTimer m_durationTick;
    QTimer m_modeRefresh;
};

} // namespace tessarin
