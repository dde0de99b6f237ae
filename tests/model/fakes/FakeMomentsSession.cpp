/*
 * Defines the fake's destructor here, as its header only declares it.
 */
#include "tests/model/FakeMomentsSession.h"

namespace tessarin::test {

FakeMomentsSession::~FakeMomentsSession() = default;

} // namespace tessarin::test
