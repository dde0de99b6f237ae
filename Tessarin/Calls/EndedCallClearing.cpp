/*
 * Drops an ended call before publishing, so that the published state no longer holds it.
 */
#include "Tessarin/Calls/EndedCallClearing.h"

#include "Tessarin/Calls/CallCoordinator.h"

namespace tessarin {

void clearEndedCall(CallCoordinator& coordinator)
{
    std::optional<CallStateMachine::Call>& call = coordinator.machine.call;
    if (call && call->phase.isEnded())
        call.reset();
    coordinator.publishState();
}

} // namespace tessarin
