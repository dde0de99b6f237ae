/*
 * Assembles what a CallCoordinator needs in the running application, joining the caller's signal
 * channel with concrete media, clock and sound parts.
 */
#include "Tessarin/Calls/CallDefaults.h"

#include "Platform/CallMedia/GStreamerSoundOutput.h"
#include "Platform/CallMedia/WebRTCCallEngine.h"

namespace tessarin {

QString callSoundFolder()
{
    // A variable that is set but empty counts as unset.
    const QString configured = qEnvironmentVariable("TESSARIN_CALL_SOUNDS");
    return configured.isEmpty() ? QStringLiteral(TESSARIN_CALL_SOUNDS_DIR) : configured;
}

CallCoordinator::Dependencies productionCallDependencies(std::shared_ptr<CallSignalChannel> session)
{
    CallCoordinator::Dependencies dependencies;
    dependencies.session = std::move(session);
    // A factory instead of one shared engine: each invocation makes a new one.
    dependencies.engineFactory = [] { return std::make_shared<WebRTCCallEngine>(); };
    dependencies.clock = std::make_shared<SystemCallClock>();
    dependencies.soundOutput = std::make_shared<GStreamerSoundOutput>();
    dependencies.soundFolder = callSoundFolder();
    return dependencies;
}

} // namespace tessarin
