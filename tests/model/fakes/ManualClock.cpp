/*
 * Defines the clock's destructor here, as its header only declares it.
 */
#include "tests/model/ManualClock.h"

namespace tessarin::test {

ManualClock::~ManualClock() = default;

} // namespace tessarin::test
