#pragma once

#include "Tessarin/Calls/CallCoordinator.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tessarin {

// Clears an ended call from the coordinator a moment after it ended, once the call screen has
// shown how the call ended. It lives with the model rather than the screen, so an ended call (a
// missed incoming one included) never stays current and blocks later calls, window or not.
class EndedCallDismissal : public QObject {
    Q_OBJECT
public:
    EndedCallDismissal(std::shared_ptr<CallCoordinator> calls, std::shared_ptr<CallClock> clock,
                       QObject* parent = nullptr);
    ~EndedCallDismissal() override;

    // How long an ended call stays shown: longer after a busy peer.
    static qint64 waitMs(CallEndReason reason) { return reason == CallEndReason::busy ? 3000 : 1500; }

private:
    struct Key {
        QString callId;
        CallPhase phase;
        bool operator==(const Key&) const = default;
    };

    void follow();
    QCoro::Task<void> dismiss(qint64 waitMs, CallCancelToken token);

    std::shared_ptr<CallCoordinator> m_calls;
    std::shared_ptr<CallClock> m_clock;
    std::optional<Key> m_key;
    CallCancelToken m_pending;
};

} // namespace tessarin
