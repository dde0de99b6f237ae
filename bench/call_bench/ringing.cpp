// Call set-up through the loopback reference server, as two instances of the application meet it:
// two signed-in sessions, their call coordinators with the application's dependencies, and
// engines that send a tone. Prints, per call, the time from "call started" at the caller's
// coordinator to "ringing" at the callee's (goal <= 500 ms), and from the callee's answer to
// connected media on both sides (goal <= 1000 ms), with the steps in between.

#include "Platform/CallMedia/WebRTCCallEngine.h"
#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Calls/CallCoordinator.h"
#include "Tessarin/Calls/CallDefaults.h"
#include "Tessarin/Calls/SessionCallSignalChannel.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "bench/support/BenchLoop.h"
#include "bench/support/ServerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace tessarin;

namespace {

// Every call counts towards the median and the slowest value, the first one included.
constexpr int calls = 10;

// Milliseconds since the current call was started, by step name; the first stamp of a name counts.
class Stamps {
public:
    // Must run before each call: mark() ignores names it already holds, so without the clearing
    // the next call would keep this call's times.
    void restart()
    {
        m_steps.clear();
        m_clock.start();
    }
    void mark(const QString& step)
    {
        // The clock is invalid until the first restart(), so steps met while the parties sign in
        // are not recorded. Later repeats are dropped, which lets callers mark on every decoded
        // frame or state change.
        if (m_clock.isValid() && !m_steps.contains(step))
            m_steps.emplace(step, static_cast<double>(m_clock.nsecsElapsed()) / 1e6);
    }
    // Gives -1 for a step that was not reached, which no real stamp can be.
    double at(const QString& step) const
    {
        const auto found = m_steps.find(step);
        return found == m_steps.end() ? -1 : found->second;
    }
    const std::map<QString, double>& steps() const { return m_steps; }

private:
    QElapsedTimer m_clock;
    std::map<QString, double> m_steps;
};

// The session's channel, stamping when each send and the credentials fetch begin and end.
class TimedChannel final : public CallSignalChannel {
public:
    TimedChannel(ChatSession& session, Stamps& stamps, QString side)
        : m_inner(session), m_stamps(stamps), m_side(std::move(side))
    {
    }

    QCoro::Task<void> sendCallInvite(UserID peer, QString callId, QString sdp, qint64 expiresAt) override
    {
        // The first stamp is set before the inner call starts and the second once it has finished,
        // so their difference is the time of the whole send. If the send throws, the second stamp
        // is missing.
        mark(QStringLiteral("invite sent"));
        co_await m_inner.sendCallInvite(peer, callId, sdp, expiresAt);
        mark(QStringLiteral("invite stored"));
    }
    QCoro::Task<void> sendCallAnswer(UserID peer, QString callId, QString sdp) override
    {
        mark(QStringLiteral("answer sent"));
        co_await m_inner.sendCallAnswer(peer, callId, sdp);
        mark(QStringLiteral("answer stored"));
    }
    QCoro::Task<void> sendCallRinging(UserID peer, QString callId) override
    {
        // Passed on without a stamp; main() notes the ringing when the caller's coordinator shows
        // it.
        co_await m_inner.sendCallRinging(peer, callId);
    }
    QCoro::Task<void> sendCallCandidates(UserID peer, QString callId, QList<CallCandidate> candidates) override
    {
        co_await m_inner.sendCallCandidates(peer, callId, candidates);
    }
    QCoro::Task<void> sendCallNegotiate(UserID peer, QString callId, QString sdp, QString sdpType, qint64 seq) override
    {
        co_await m_inner.sendCallNegotiate(peer, callId, sdp, sdpType, seq);
    }
    QCoro::Task<void> sendCallHangup(UserID peer, QString callId, QString reason,
                                     std::optional<QString> toDevice) override
    {
        co_await m_inner.sendCallHangup(peer, callId, reason, toDevice);
    }
    QCoro::Task<MessageID> sendCallLog(UserID peer, QString callId, QString outcome, qint64 durationSec) override
    {
        co_return co_await m_inner.sendCallLog(peer, callId, outcome, durationSec);
    }
    QCoro::Task<TurnCredentials> turnCredentials() override
    {
        mark(QStringLiteral("credentials asked"));
        // Held in a local so that the second stamp falls between the arrival of the credentials
        // and their return to the coordinator.
        TurnCredentials credentials = co_await m_inner.turnCredentials();
        mark(QStringLiteral("credentials came"));
        co_return credentials;
    }
    QCoro::Task<std::optional<DeviceID>> currentDeviceID() override { co_return co_await m_inner.currentDeviceID(); }

private:
    // The side's name keeps the two parties apart in the shared Stamps: side "bob" and step
    // "answer sent" give "bob answer sent".
    void mark(const QString& step) { m_stamps.mark(m_side + u' ' + step); }

    SessionCallSignalChannel m_inner;
    // One object serves both parties, so the steps of both sides are read from the same clock and
    // can be subtracted from each other.
    Stamps& m_stamps;
    QString m_side;
};

// A real engine, stamping when preparing and each description begin and end.
class TimedEngine final : public CallMediaEngine {
public:
    // The coordinator knows only this wrapper, so the inner engine's events are passed on through
    // the wrapper's own callbacks. These are looked up when an event comes, not copied here, since
    // they can be set only after the factory has returned the wrapper; an event that finds none is
    // dropped.
    TimedEngine(std::shared_ptr<WebRTCCallEngine> inner, Stamps& stamps, QString side)
        : m_inner(std::move(inner)), m_stamps(stamps), m_side(std::move(side))
    {
        m_inner->onStateChange = [this](CallMediaState state) {
            if (onStateChange)
                onStateChange(state);
        };
        m_inner->onStats = [this](const CallMediaStats& stats) {
            if (onStats)
                onStats(stats);
        };
        m_inner->onLocalCandidate = [this](const CallICECandidate& candidate) {
            if (onLocalCandidate)
                onLocalCandidate(candidate);
        };
        m_inner->onFailure = [this] {
            if (onFailure)
                onFailure();
        };
    }
    // The inner engine's callbacks hold a plain pointer to this wrapper, so the engine is closed
    // before the wrapper is gone.
    ~TimedEngine() override { m_inner->close(); }

    QCoro::Task<void> prepare(IceServerConfig iceServers) override
    {
        mark(QStringLiteral("media preparing"));
        co_await m_inner->prepare(std::move(iceServers));
        mark(QStringLiteral("media prepared"));
    }
    QCoro::Task<QString> createOffer() override
    {
        // These two stamps bound the engine's own work, so a slow offer can be told from a slow
        // send, which TimedChannel stamps.
        mark(QStringLiteral("offer asked"));
        QString offer = co_await m_inner->createOffer();
        mark(QStringLiteral("offer made"));
        co_return offer;
    }
    QCoro::Task<QString> acceptOffer(QString offer) override
    {
        mark(QStringLiteral("answer asked"));
        QString answer = co_await m_inner->acceptOffer(std::move(offer));
        mark(QStringLiteral("answer made"));
        co_return answer;
    }
    // Not stamped: the end of this side's set-up shows in the caller's "active" phase and first
    // decoded frame.
    QCoro::Task<void> acceptAnswer(QString answer) override { co_await m_inner->acceptAnswer(std::move(answer)); }
    QCoro::Task<void> addRemoteCandidates(QList<CallICECandidate> candidates) override
    {
        co_await m_inner->addRemoteCandidates(std::move(candidates));
    }
    QCoro::Task<QString> createRestartOffer() override { co_return co_await m_inner->createRestartOffer(); }
    void updateIceServers(const IceServerConfig& iceServers) override { m_inner->updateIceServers(iceServers); }
    void setMuted(bool muted) override { m_inner->setMuted(muted); }
    void close() override
    {
        // The engine is closed first, so an event it raises while closing still finds the owner's
        // callbacks.
        m_inner->close();
        clearCallbacks();
    }

private:
    void mark(const QString& step) { m_stamps.mark(m_side + u' ' + step); }

    std::shared_ptr<WebRTCCallEngine> m_inner;
    Stamps& m_stamps;
    QString m_side;
};

// The names become part of the stamps, and main() looks up "bob incoming", "ann active" and "bob
// active" by their text; a name changed here has to change there too.
QString phaseName(const CallPhase& phase)
{
    switch (phase.kind) {
    case CallPhase::Kind::outgoing: return QStringLiteral("outgoing");
    case CallPhase::Kind::incoming: return QStringLiteral("incoming");
    case CallPhase::Kind::connecting: return QStringLiteral("connecting");
    case CallPhase::Kind::active: return QStringLiteral("active");
    case CallPhase::Kind::ended: return QStringLiteral("ended");
    }
    return QString();
}

// One signed-in instance: its own folder, keychain, store and session, and its call coordinator
// with the application's dependencies but for a tone in place of the microphone.
struct Party {
    Party(const QString& folder, const QString& server, const QString& name, int frequency, Stamps& stamps)
        : keys(std::make_shared<MemoryKeychainBackend>(), QStringLiteral("bench.keys")),
          store(folder + QStringLiteral("/chat.db")),
          api(APIClient::Configuration{QUrl(server), 120}),
          session(api, store, keys, AttachmentVault(folder + QStringLiteral("/Attachments")), Proto::Platform::macOS)
    {
        // Each step blocks until its task is done, because login needs the registered account and
        // connecting needs the login.
        bench::awaitTask(session.registerAccount(QStringLiteral("invite"), name, QUrl(server)));
        bench::awaitTask(session.login());
        // The stream is taken before connect(), so that it is there for the events that connecting
        // brings.
        events = session.events();
        bench::awaitTask(session.connect());
        CallCoordinator::Dependencies dependencies =
            productionCallDependencies(std::make_shared<TimedChannel>(session, stamps, name));
        // Replaces only the engine. The name and frequency are copied because the constructor's
        // parameters end with it, while stamps refers to the object in main(), which outlives the
        // party.
        dependencies.engineFactory = [this, frequency, name, &stamps] {
            WebRTCCallEngine::Options options;
            options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1").arg(frequency);
            auto engine = std::make_shared<WebRTCCallEngine>(options);
            // Runs for every decoded frame, but Stamps keeps only the first. A frame decoded at
            // ann carries bob's tone, so ann's stamp proves the direction from bob to ann.
            engine->onDecodedAudioForTests = [this, name, &stamps](const QByteArray&) {
                stamps.mark(name + QStringLiteral(" first frame decoded"));
                decoded = true;
            };
            return std::make_shared<TimedEngine>(std::move(engine), stamps, name);
        };
        coordinator = std::make_unique<CallCoordinator>(std::move(dependencies));
        // With the coordinator as context object, Qt drops this connection when the coordinator is
        // destroyed, so the lambda cannot use it afterwards.
        QObject::connect(events.get(), &SessionEventStream::changed, coordinator.get(), [this] {
            // Takes events until none is left, so one signal may stand for several.
            while (std::optional<SessionEvent> event = events->takeNext()) {
                if (const auto* signal = std::get_if<SessionEvents::CallSignalReceived>(&*event))
                    coordinator->handle(signal->signal);
                else if (const auto* state = std::get_if<SessionEvents::ConnectionState>(&*event))
                    connected = ChatSession::isConnected(state->state);
            }
        });
        // The signal may repeat within a phase; only the first stamp of each phase counts, which
        // makes it the moment the phase was entered.
        QObject::connect(coordinator.get(), &CallCoordinator::currentChanged, coordinator.get(), [this, name, &stamps] {
            if (const auto& call = coordinator->current())
                stamps.mark(name + u' ' + phaseName(call->phase));
        });
    }

    // False when there is no current call.
    bool has(CallPhase phase) const { return coordinator->current() && coordinator->current()->phase == phase; }
    bool live() const { return coordinator->current() && coordinator->current()->phase.isLive(); }
    // The model clears an ended call the same way.
    void clearEndedCall()
    {
        coordinator->machine.call.reset();
        coordinator->publishState();
    }

    // The order matters: the session is built from the keys, store and API client above it, and
    // members are destroyed in reverse, so the coordinator goes first and the session before what
    // it was given.
    KeyStore keys;
    ChatStore store;
    APIClient api;
    ChatSession session;
    std::shared_ptr<SessionEventStream> events;
    std::unique_ptr<CallCoordinator> coordinator;
    bool connected = false;
    bool decoded = false;
};

// Sorts its own copy, so the caller's list keeps the order of the calls. For an even count it
// takes the upper of the two middle values: with ten calls, index 5, the sixth smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Declared before the parties, so the folder is removed only after their stores in it have
    // been destroyed.
    QTemporaryDir folder;
    bench::ServerThread server;
    const QString base = server.baseUrl();

    Stamps stamps;
    Party ann(folder.filePath(QStringLiteral("ann")), base, QStringLiteral("ann"), 440, stamps);
    Party bob(folder.filePath(QStringLiteral("bob")), base, QStringLiteral("bob"), 880, stamps);
    if (!bench::waitUntil([&] { return ann.connected && bob.connected; }, 20000))
        qFatal("the sessions did not connect");

    out << "call set-up through the loopback reference server (server on its own thread), ms from the start\n";
    std::vector<double> ringing;
    std::vector<double> connected;
    for (int call = 1; call <= calls; ++call) {
        // Cleared before the call starts; a flag left from the call before would satisfy the wait
        // for media too early.
        ann.decoded = false;
        bob.decoded = false;
        stamps.restart();
        stamps.mark(QStringLiteral("ann call started"));
        bench::awaitTask(ann.coordinator->startCall(bob.session.currentIdentity()->userID));
        // The wait only holds the loop back. The reported time is the stamp set in the callee's
        // currentChanged handler, so the polling does not lengthen it.
        if (!bench::waitUntil([&] { return bob.has(CallPhase::incoming()); }, 20000))
            qFatal("call %d did not ring", call);
        if (!bench::waitUntil([&] { return ann.coordinator->current() && ann.coordinator->current()->remoteRinging; },
                              20000))
            qFatal("call %d: the caller heard no ringing", call);
        // Unlike the phase stamps, this one is set after a wait has returned, so it includes the
        // delay of that wait.
        stamps.mark(QStringLiteral("ann heard ringing"));
        // Set right before accept(), as the zero point of the second figure.
        stamps.mark(QStringLiteral("bob accepted"));
        bench::awaitTask(bob.coordinator->accept());
        // Both directions must carry sound: an active phase alone does not show that a frame was
        // decoded.
        if (!bench::waitUntil([&] { return ann.has(CallPhase::active()) && bob.has(CallPhase::active())
                                           && ann.decoded && bob.decoded; },
                              20000))
            qFatal("call %d did not connect", call);

        const double rang = stamps.at(QStringLiteral("bob incoming"));
        const double accepted = stamps.at(QStringLiteral("bob accepted"));
        // Media counts as connected at the last of four steps. If bob accepts at 300, the phases
        // turn active at 620 and 650 and the first frames come at 700 and 690, media is 700 and
        // the figure is 400 ms.
        double media = 0;
        for (const char* step : {"ann active", "bob active", "ann first frame decoded", "bob first frame decoded"})
            media = std::max(media, stamps.at(QString::fromLatin1(step)));
        ringing.push_back(rang);
        connected.push_back(media - accepted);
        out << QStringLiteral("call %1: ringing %2 ms (goal <= 500), answer to connected media %3 ms (goal <= 1000)\n")
                   .arg(call)
                   .arg(rang, 0, 'f', 1)
                   .arg(media - accepted, 0, 'f', 1);
        // The first call's steps, and those of any call that misses a goal.
        if (call == 1 || rang > 500 || media - accepted > 1000) {
            // The stamps are kept sorted by name; putting the time first in each pair makes the
            // plain sort chronological, with equal times ordered by name.
            std::vector<std::pair<double, QString>> ordered;
            for (const auto& [step, at] : stamps.steps())
                ordered.emplace_back(at, step);
            std::sort(ordered.begin(), ordered.end());
            for (const auto& [at, step] : ordered)
                out << QStringLiteral("  %1  %2\n").arg(at, 8, 'f', 1).arg(step);
        }
        out.flush();

        bench::awaitTask(ann.coordinator->hangUp());
        // The callee learns of the hang-up through the server, so both sides are awaited before
        // their calls are cleared for the next round.
        if (!bench::waitUntil([&] { return !ann.live() && !bob.live(); }, 20000))
            qFatal("call %d did not end", call);
        ann.clearEndedCall();
        bob.clearEndedCall();
    }
    // max_element needs a filled list, which holds here: a call that fails ends the program
    // through qFatal, so both lists have one entry per call.
    out << QStringLiteral("%1 calls, median / slowest: ringing %2 / %3 ms (goal <= 500), answer to connected media "
                          "%4 / %5 ms (goal <= 1000)\n")
               .arg(calls)
               .arg(median(ringing), 0, 'f', 1)
               .arg(*std::max_element(ringing.begin(), ringing.end()), 0, 'f', 1)
               .arg(median(connected), 0, 'f', 1)
               .arg(*std::max_element(connected.begin(), connected.end()), 0, 'f', 1);
    out.flush();
    // The sessions are shut down while the application object still exists and can run their
    // tasks, before the parties are destroyed at the end of main().
    bench::awaitTask(ann.session.shutdown());
    bench::awaitTask(bob.session.shutdown());
    return 0;
}
