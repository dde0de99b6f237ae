#pragma once

#include "CallFakes.h"
#include "CallTestPrinting.h"

#include "Tessarin/Calls/CallCoordinator.h"
#include "tests/support/RunTask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessarin::test {

// A coordinator on fakes, with the call log captured and tone files in a temporary folder.
class CallHarness {
public:
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::shared_ptr<FakeSignalling> session = std::make_shared<FakeSignalling>();
    std::shared_ptr<FakeSoundOutput> sounds = std::make_shared<FakeSoundOutput>();
    QList<std::shared_ptr<FakeEngine>> engines;
    QTemporaryDir soundFolder;
    CallLogCapture log;
    std::unique_ptr<CallCoordinator> coordinator;
    int currentChanges = 0;
    // Operations every new engine holds until released.
    QStringList holdOnNewEngines;
    // What the engines made from now on report of the audio devices.
    CallAudioDevices newEngineAudio;

    const UserID peer = UserID::fromHex(QStringLiteral("0123456789abcdef0123456789abcdef"));
    const DeviceID peerDevice = DeviceID::fromHex(QStringLiteral("d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1"));
    const DeviceID peerDevice2 = DeviceID::fromHex(QStringLiteral("d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2"));
    const QString callA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");

    // Without a coordinator of its own, the harness only surrounds one made elsewhere (the model's).
    explicit CallHarness(bool withCoordinator = true);
    virtual ~CallHarness();

    // The fakes above as a coordinator's dependencies.
    CallCoordinator::Dependencies dependencies();

    FakeEngine& engine() { return *engines.last(); }
    void await(QCoro::Task<void> task);
    void dispatch(CallEvent event);

    // Signals as the session would hand them over.
    CallSignal signal(CallSignal::Kind kind, const QString& callId) const;
    CallSignal invite(const QString& callId, qint64 sentAgoMs = 0) const;
    CallSignal answer(const QString& callId, const DeviceID& from) const;

    // Calls brought to a phase through the coordinator.
    void outgoingRinging();
    void outgoingActive();
    void incomingRinging(const QString& callId);
    void incomingActive(const QString& callId);
    CallPhase phase() const { return coordinator->machine.call->phase; }
};

class CoordinatorFixture : public ::testing::Test, public CallHarness {
protected:
    void TestBody() override {}
};

} // namespace tessarin::test
