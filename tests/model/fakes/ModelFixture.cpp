/*
 * Defines the destructors of three fixture helpers, which the header only declares.
 */
#include "tests/model/ModelFixture.h"

namespace tessarin::test {

RecordingNotifications::~RecordingNotifications() = default;
ScriptedAuthenticator::~ScriptedAuthenticator() = default;
RecordingAvatarCache::~RecordingAvatarCache() = default;

} // namespace tessarin::test
