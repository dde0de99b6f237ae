#pragma once

#include "TessarinKit/Session/CallSignal.h"

#include <QCoro/QCoroTask>

namespace tessarin {

// The call coordinator as the model core uses it. The coordinator arrives with voice calls;
// until then NoCallControl holds no call.
class CallControl {
public:
    virtual ~CallControl() = default;
    // CallEvent.signaling(online:)
    virtual QCoro::Task<void> dispatchSignaling(bool online) = 0;
    // CallEvent.hangUp: ends any current call.
    virtual QCoro::Task<void> dispatchHangUp() = 0;
    virtual QCoro::Task<void> handle(CallSignal signal) = 0;
    // Forgets a call whose phase is ended and republishes the coordinator's state.
    virtual void forgetEndedCall() = 0;
};

class NoCallControl final : public CallControl {
public:
    QCoro::Task<void> dispatchSignaling(bool) override { co_return; }
    QCoro::Task<void> dispatchHangUp() override { co_return; }
    QCoro::Task<void> handle(CallSignal) override { co_return; }
    void forgetEndedCall() override {}
};

} // namespace tessarin
