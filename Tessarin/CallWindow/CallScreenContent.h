#pragma once

#include "Tessarin/Calls/CallCoordinator.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace tessarin {

class Avatar;
class CallButton;
class MicrophoneModeMonitor;
class ProfileAvatarStore;

// What the call screen's controls ask of the coordinator.
struct CallScreenActions {
    std::function<void()> onAccept;
    std::function<void()> onDecline;
    std::function<void()> onHangUp;
    std::function<void()> onMute;
};

// One call snapshot drawn: the peer, the status by phase, the running duration and network
// notice of an active call, and the controls the phase allows.
class CallScreenContent : public QWidget {
    Q_OBJECT
public:
    CallScreenContent(const CallCoordinator::ActiveCall& call, const QString& peerName,
                      MicrophoneModeMonitor& microphoneMode, ProfileAvatarStore* avatarStore, CallScreenActions actions,
                      QWidget* parent = nullptr);

    // Draws another snapshot; `now` times an active call.
    void setCall(const CallCoordinator::ActiveCall& call, const QDateTime& now);
    // Moves the duration of an active call on to `now`.
    void setNow(const QDateTime& now);

    // The status line outside the active phase; empty while active.
    static QString statusText(const CallCoordinator::ActiveCall& call);
    // The network notice of an active call; empty when there is none.
    static QString networkNotice(const CallCoordinator::ActiveCall& call);
    // Why one side hears nothing when the microphone or speaker could not be opened; empty when
    // both opened or the call has ended.
    static QString audioNotice(const CallCoordinator::ActiveCall& call);

    // For tests and the tour.
    QLabel* nameLabel() const { return m_name; }
    QString shownStatus() const;
    QString shownNotice() const;
    QString shownAudioNotice() const;
    // The controls shown, left to right, by object name.
    QStringList shownControls() const;
    CallButton* control(const QString& name) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showName();
    CallButton* addControl(const QString& name, const std::function<void()>& action);
    void updateControls();
    void updateMicrophoneMode();

    CallCoordinator::ActiveCall m_call;
    MicrophoneModeMonitor& m_microphoneMode;
    QString m_peerName;
    Avatar* m_avatar;
    QLabel* m_name;
    QLabel* m_status;
    QLabel* m_notice;
    QLabel* m_audioNotice;
    QHBoxLayout* m_row;
    QList<CallButton*> m_controls;
};

} // namespace tessarin
