// The operations of the model's later features (favorites, profile, account settings,
// device linking, moments) that the core calls. Each feature replaces its hook with
// its own class when it lands; until then a hook holds no state and shows nothing.

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "Tessarin/Model/MomentsModel.h"

namespace tessarin {

void AppModel::startMomentActivityPolling()
{
    if (m_moments)
        m_moments->startMomentActivityPolling();
}

void AppModel::stopMomentActivityPolling()
{
    if (m_moments)
        m_moments->stopMomentActivityPolling();
}

void AppModel::noteMomentsChanged()
{
    m_moments->noteMomentsChanged();
}

QCoro::Task<void> AppModel::ensureMomentActivityInitialized()
{
    co_await m_moments->ensureMomentActivityInitialized();
}

QCoro::Task<void> AppModel::reloadMomentActivity()
{
    co_await m_moments->reloadMomentActivity();
}

QCoro::Task<void> AppModel::ensureMomentFeedHintInitialized()
{
    co_await m_moments->ensureMomentFeedHintInitialized();
}

QCoro::Task<void> AppModel::reloadMomentFeedHint()
{
    co_await m_moments->reloadMomentFeedHint();
}

QCoro::Task<void> AppModel::rotateMomentsEpochWithout(UserID removed)
{
    QList<UserID> excluding{removed};
    const QCoro::Task<void> rotating = m_moments->rotateMomentsEpoch(std::move(excluding));
    co_await rotating;
}

void AppModel::cancelDeviceLink()
{
    if (m_deviceLink)
        m_deviceLink->cancelDeviceLink();
}

void AppModel::noteSessionEstablishedInProcess()
{
    setRestoredSessionOnLaunch(false);
    m_establishedSessionInProcess = true;
}

} // namespace tessarin
