// The call entry: the model's one call coordinator over the session's signal channel, and the
// operations through which the screens and the core reach it.

#include "Tessarin/Model/AppModel.h"

#include "Tessarin/Calls/CallDefaults.h"
#include "Tessarin/Calls/EndedCallClearing.h"
#include "Tessarin/Model/EndedCallDismissal.h"

#include <QPointer>

namespace tessarin {

void AppModel::makeCallCoordinator(const AppModelEnvironment& environment)
{
    std::shared_ptr<CallSignalChannel> channel = m_session->callSignalChannel();
    CallCoordinator::Dependencies dependencies = environment.callDependencies
        ? environment.callDependencies(channel)
        : productionCallDependencies(channel);
    dependencies.session = std::move(channel);
    std::shared_ptr<CallClock> clock = dependencies.clock;
    m_calls = std::make_shared<CallCoordinator>(std::move(dependencies));
    m_endedCallDismissal = std::make_unique<EndedCallDismissal>(m_calls, std::move(clock));
    // Names for the call window and the system's call reports follow the contacts as they are now.
    QPointer<AppModel> self(this);
    m_calls->displayName = [self](const UserID& user) { return self ? self->displayName(user) : user.shortHex(); };
}

QCoro::Task<void> AppModel::startCall(UserID peer)
{
    // Any call the coordinator still holds blocks a second one, an ended one included.
    if (isCallInProgress())
        co_return;
    std::shared_ptr<CallCoordinator> calls = m_calls;
    QCoro::Task<void> starting = calls->startCall(peer);
    co_await std::move(starting);
}

bool AppModel::isCallInProgress() const
{
    return m_calls->current().has_value();
}

QCoro::Task<void> AppModel::dispatchSignaling(bool online)
{
    std::shared_ptr<CallCoordinator> calls = m_calls;
    const CallEvent event = CallEvent::Signaling{online};
    QCoro::Task<CallEffects> dispatching = calls->dispatch(event);
    co_await std::move(dispatching);
}

QCoro::Task<void> AppModel::hangUpCall()
{
    std::shared_ptr<CallCoordinator> calls = m_calls;
    const CallEvent event = CallEvent::HangUp{};
    QCoro::Task<CallEffects> dispatching = calls->dispatch(event);
    co_await std::move(dispatching);
}

QCoro::Task<void> AppModel::handleCallSignal(CallSignal signal)
{
    std::shared_ptr<CallCoordinator> calls = m_calls;
    QCoro::Task<void> handling = calls->handle(std::move(signal));
    co_await std::move(handling);
}

void AppModel::forgetEndedCall()
{
    clearEndedCall(*m_calls);
}

} // namespace tessarin
