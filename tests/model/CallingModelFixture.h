#pragma once

#include "tests/calls/CoordinatorFixture.h"
#include "tests/model/ModelFixture.h"

namespace tessarin::test {

// A model whose call coordinator runs on the calls suite's fakes: a recording signal channel,
// fake engines, a hand-moved clock and tone files.
class CallingModelFixture : public ModelFixture {
protected:
    CallingModelFixture()
    {
        callDependencies = [this](std::shared_ptr<CallSignalChannel>) { return calls.dependencies(); };
        callChannel = calls.session;
    }

    CallHarness calls{false};
};

} // namespace tessarin::test
