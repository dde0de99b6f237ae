/*
 * Builds the harness that drives a CallCoordinator on fakes. The coordinator gets the harness's
 * own shared fakes, so a test steers and inspects the very objects in use, and engines made by the
 * factory are kept in the order of their making. The phase helpers go through the coordinator as a
 * user or a peer would and settle afterwards, so that a test can check the result at once.
 */
#include "CoordinatorFixture.h"

#include <QFile>

namespace tessarin::test {

CallHarness::CallHarness(bool withCoordinator)
{
    for (const char* name : {"CallRingback", "CallBusy", "CallEnded", "Submarine"}) {
        QFile file(soundFolder.filePath(QString::fromLatin1(name) + QStringLiteral(".wav")));
        file.open(QIODevice::WriteOnly);
        file.write("RIFF");
    }
    if (!withCoordinator)
        return;
    coordinator = std::make_unique<CallCoordinator>(dependencies());
    QObject::connect(coordinator.get(), &CallCoordinator::currentChanged, [this] { ++currentChanges; });
}

CallCoordinator::Dependencies CallHarness::dependencies()
{
    CallCoordinator::Dependencies dependencies;
    dependencies.session = session;
    dependencies.clock = clock;
    dependencies.soundOutput = sounds;
    dependencies.soundFolder = soundFolder.path();
    // Captures this, so the harness must outlive any coordinator holding the factory. The holds
    // and the audio devices are read when an engine is made: set them before the call that needs
    // them.
    dependencies.engineFactory = [this] {
        auto made = std::make_shared<FakeEngine>();
        // Indexing alone creates the hold; there is no value to assign.
        for (const QString& operation : holdOnNewEngines)
            made->holds[operation];
        made->devices = newEngineAudio;
        engines.append(made);
        return made;
    };
    return dependencies;
}

CallHarness::~CallHarness()
{
    // Release whatever a test left held, so no task outlives the fakes it awaits.
    for (auto& [name, hold] : session->holds)
        hold.release();
    for (const auto& made : engines) {
        for (auto& [name, hold] : made->holds)
            hold.release();
    }
    // Comes after the releases and while the fakes and the tone folder still exist. Without an own
    // coordinator it does nothing.
    coordinator.reset();
    settle();
}

void CallHarness::await(QCoro::Task<void> task)
{
    runTask(std::move(task));
    settle();
}

void CallHarness::dispatch(CallEvent event)
{
    runTask(coordinator->dispatch(std::move(event)));
    settle();
}

CallSignal CallHarness::signal(CallSignal::Kind kind, const QString& callId) const
{
    CallSignal received;
    received.kind = kind;
    received.callId = callId;
    received.peerUserID = peer;
    received.senderDeviceID = peerDevice;
    received.messageID = MessageID::fromHex(QStringLiteral("0f0e0d0c0b0a09080706050403020100"));
    return received;
}

CallSignal CallHarness::invite(const QString& callId, qint64 sentAgoMs) const
{
    CallSignal received = signal(CallSignal::Kind::invite, callId);
    received.sdp = validSdp(QStringLiteral("peer offer"), 2);
    // An invite lives 60000 ms from its sending: with sentAgoMs 0 it has a minute left, with 59000
    // one second, and with 61000 it expired a second ago.
    received.expiresAt = clock->now().toMSecsSinceEpoch() - sentAgoMs + 60000;
    return received;
}

CallSignal CallHarness::answer(const QString& callId, const DeviceID& from) const
{
    CallSignal received = signal(CallSignal::Kind::answer, callId);
    received.senderDeviceID = from;
    received.sdp = validSdp(QStringLiteral("peer answer"), 3);
    return received;
}

void CallHarness::outgoingRinging()
{
    dispatch(CallEvent::Start{callA, QStringLiteral("11111111-1111-1111-1111-111111111111"), peer.hex()});
}

void CallHarness::outgoingActive()
{
    outgoingRinging();
    await(coordinator->handle(answer(callA, peerDevice)));
    // The answer alone does not make the call active; the engine has to report its connection.
    // engine() is the last one made, so the start must have created one.
    engine().onStateChange(CallMediaState::connected);
    settle();
}

void CallHarness::incomingRinging(const QString& callId)
{
    await(coordinator->handle(invite(callId)));
}

void CallHarness::incomingActive(const QString& callId)
{
    incomingRinging(callId);
    await(coordinator->accept());
    engine().onStateChange(CallMediaState::connected);
    settle();
}

} // namespace tessarin::test
