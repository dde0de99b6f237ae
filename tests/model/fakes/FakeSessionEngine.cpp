/*
 * Defines the fake's destructor here, as its header only declares it.
 */
#include "tests/model/FakeSessionEngine.h"

namespace tessarin::test {

FakeSessionEngine::~FakeSessionEngine() = default;

} // namespace tessarin::test
