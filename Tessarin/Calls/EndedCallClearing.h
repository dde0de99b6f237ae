#pragma once

namespace tessarin {

class CallCoordinator;

// Removes the coordinator's call record when it has ended (a live one stays) and publishes the
// state either way: with no record left the current call becomes absent.
void clearEndedCall(CallCoordinator& coordinator);

} // namespace tessarin
