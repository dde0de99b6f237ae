// The operations of the model's later features (favorites, profile, account settings,
// device linking, moments) that the core calls. Each feature replaces its hook with
// its own class when it lands; until then a hook holds no state and shows nothing.

#include "Tessarin/Model/AppModel.h"

#include "Tessarin/Model/DeviceLinkModel.h"


namespace tessarin {

void AppModel::startMomentActivityPolling() {}
void AppModel::stopMomentActivityPolling() {}
void AppModel::noteMomentsChanged() {}
QCoro::Task<void> AppModel::ensureMomentActivityInitialized() { co_return; }
QCoro::Task<void> AppModel::reloadMomentActivity() { co_return; }
QCoro::Task<void> AppModel::ensureMomentFeedHintInitialized() { co_return; }
QCoro::Task<void> AppModel::reloadMomentFeedHint() { co_return; }
QCoro::Task<void> AppModel::rotateMomentsEpochWithout(UserID) { co_return; }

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
