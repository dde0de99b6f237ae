/*
 * Defines the fake's destructor here, as its header only declares it.
 */
#include "tests/model/FakeDeviceLinkEngine.h"

namespace tessarin::test {

FakeDeviceLinkEngine::~FakeDeviceLinkEngine() = default;

} // namespace tessarin::test
