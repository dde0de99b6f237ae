/*
 * Lets tests drive a call step by step, with no real time, network, sound or media. Asynchronous
 * fakes first record what they were asked, then may wait on a Hold, then may throw StepError, so a
 * test can see a call that is still pending or about to fail. Time moves only through
 * FakeCallClock::advance, which runs the event loop between wakeups. Coroutines resume through
 * that loop, so a test has to settle after an action before it looks at the records.
 * CallLogCapture differs in that it works on process-wide state, a list of live captures behind a
 * mutex.
 */
#include "CallFakes.h"

#include "Platform/CallMedia/SDPPolicy.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace tessarin::test {

// One resumed coroutine may queue the next, so a single pass is not enough. The fixed number of
// turns keeps work that requeues itself from hanging the test; no turn waits for future events.
void settle()
{
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Gives true when the time has passed and false when the token was cancelled. A token cancelled
// beforehand returns at once and leaves no wait behind.
QCoro::Task<bool> FakeCallClock::sleep(qint64 ms, CallCancelToken token)
{
    if (token->isCancelled())
        co_return false;
    auto wakeup = std::make_shared<CallWakeup>();
    // Cancelling and falling due fire the same wakeup, so the token is asked afterwards which of
    // the two happened.
    token->setOnCancel([wakeup] { wakeup->fire(); });
    // The due time is absolute: sleep(5000) at 1000000 is due at 1005000. A cancelled wait stays
    // in the list, and in pendingWaits, until the next advance removes it.
    m_waits.push_back({m_monotonic + ms, wakeup});
    co_await wakeup;
    token->setOnCancel(nullptr);
    co_return !token->isCancelled();
}

void FakeCallClock::advance(qint64 ms)
{
    const qint64 target = m_monotonic + ms;
    // Lets coroutines that are about to sleep register first, so that their waits count from the
    // time before the move.
    settle();
    // Goes from one due time to the next instead of jumping to the target. With advance(5000), a
    // coroutine that sleeps 2000 in a loop wakes at 2000 and 4000, and its next wait, due at 6000,
    // remains.
    while (true) {
        std::erase_if(m_waits, [](const Wait& wait) { return wait.wakeup->fired(); });
        // Among equal due times min_element picks the first, so those waits wake in the order they
        // were registered.
        const auto next = std::min_element(m_waits.begin(), m_waits.end(),
                                           [](const Wait& a, const Wait& b) { return a.due < b.due; });
        if (next == m_waits.end() || next->due > target)
            break;
        // The wall clock moves by the same distance as the monotonic one, so it has to be computed
        // before m_monotonic changes.
        m_now = m_now.addMSecs(next->due - m_monotonic);
        m_monotonic = next->due;
        // Copied and erased before firing, because the resumed code may add waits and so
        // invalidate the iterator.
        const std::shared_ptr<CallWakeup> wakeup = next->wakeup;
        m_waits.erase(next);
        wakeup->fire();
        // The woken coroutine runs while the clock stands at its due time, so a new sleep is
        // measured from there and may still fall due in this advance.
        settle();
    }
    m_now = m_now.addMSecs(target - m_monotonic);
    m_monotonic = target;
    settle();
}

// Common path of the sending fakes and turnCredentials. The line is recorded before any hold or
// failure, so sent lists attempts, not successes.
QCoro::Task<void> FakeSignalling::step(QString operation, QString line)
{
    sent.append(line);
    const int call = ++m_callCounts[operation];
    if (const auto hold = holds.find(operation); hold != holds.end()) {
        // The coroutine keeps its own reference, so the wakeup survives even if the test removes
        // the hold meanwhile.
        const std::shared_ptr<CallWakeup> wakeup = hold->second.wakeup;
        co_await wakeup;
    }
    // Looked up after the hold, so a test can decide on failure while the call is still pending.
    if (auto failure = failures.find(operation); failure != failures.end() && failure->second > 0) {
        failure->second -= 1;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // never throw before suspending
        throw StepError();
    }
    // Call numbers include the calls that failed above. With one coming failure and failingCalls
    // {2}, call 1 fails by the counter, call 2 by its number, and call 3 passes.
    if (failingCalls[operation].contains(call)) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw StepError();
    }
}

QCoro::Task<void> FakeSignalling::sendCallInvite(UserID, QString callId, QString sdp, qint64 expiresAt)
{
    // Stored ahead of the step, so invites that fail or are held leave their full record too.
    inviteExpiries.append(expiresAt);
    invitedDescriptions.append(sdp);
    co_await step(QStringLiteral("invite"), QStringLiteral("invite ") + callId.left(8));
}

QCoro::Task<void> FakeSignalling::sendCallAnswer(UserID, QString callId, QString)
{
    co_await step(QStringLiteral("answer"), QStringLiteral("answer ") + callId.left(8));
}

QCoro::Task<void> FakeSignalling::sendCallRinging(UserID, QString callId)
{
    co_await step(QStringLiteral("ringing"), QStringLiteral("ringing ") + callId.left(8));
}

QCoro::Task<void> FakeSignalling::sendCallCandidates(UserID, QString callId, QList<CallCandidate> candidates)
{
    co_await step(QStringLiteral("candidates"),
                  QStringLiteral("candidates %1 %2").arg(callId.left(8)).arg(candidates.size()));
}

QCoro::Task<void> FakeSignalling::sendCallNegotiate(UserID, QString callId, QString, QString sdpType, qint64 seq)
{
    co_await step(QStringLiteral("negotiate"), QStringLiteral("negotiate %1 %2 %3").arg(callId.left(8), sdpType).arg(seq));
}

QCoro::Task<void> FakeSignalling::sendCallHangup(UserID, QString callId, QString reason, std::optional<QString> toDevice)
{
    // The summary line leaves out the target device, so it is kept here, one entry per hangup
    // attempt.
    hangupTargets.append(toDevice);
    co_await step(QStringLiteral("hangup"), QStringLiteral("hangup %1 %2").arg(callId.left(8), reason));
}

QCoro::Task<MessageID> FakeSignalling::sendCallLog(UserID, QString callId, QString outcome, qint64 durationSec)
{
    co_await step(QStringLiteral("log"), QStringLiteral("log %1 %2 %3").arg(callId.left(8), outcome).arg(durationSec));
    co_return MessageID::random();
}

QCoro::Task<TurnCredentials> FakeSignalling::turnCredentials()
{
    // Counts attempts, including fetches that go on to fail.
    ++credentialFetches;
    co_await step(QStringLiteral("turn"), QStringLiteral("turn"));
    // Read after the step, so credentials changed during a hold are the ones returned.
    co_return TurnCredentials(credentials);
}

QCoro::Task<std::optional<DeviceID>> FakeSignalling::currentDeviceID()
{
    // Bypasses step: this query leaves no line and cannot be held or made to fail. An empty device
    // is passed on as empty.
    co_return std::optional<DeviceID>(device);
}

// The offer carries two candidates and the answer one, so the two differ in more than their
// session name.
FakeEngine::FakeEngine() : offer(validSdp(QStringLiteral("offer"), 2)), answer(validSdp(QStringLiteral("answer"), 1)) {}

FakeEngine::~FakeEngine() = default;

// Works like the step of FakeSignalling, but without failures by call number. The operation is in
// calls before it completes.
QCoro::Task<void> FakeEngine::step(QString operation)
{
    calls.append(operation);
    if (const auto hold = holds.find(operation); hold != holds.end()) {
        const std::shared_ptr<CallWakeup> wakeup = hold->second.wakeup;
        co_await wakeup;
    }
    if (auto failure = failures.find(operation); failure != failures.end() && failure->second > 0) {
        failure->second -= 1;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // never throw before suspending
        throw StepError();
    }
}

QCoro::Task<void> FakeEngine::prepare(IceServerConfig)
{
    co_await step(QStringLiteral("prepare"));
}

QCoro::Task<QString> FakeEngine::createOffer()
{
    co_await step(QStringLiteral("createOffer"));
    co_return QString(offer);
}

QCoro::Task<QString> FakeEngine::acceptOffer(QString)
{
    co_await step(QStringLiteral("acceptOffer"));
    co_return QString(answer);
}

QCoro::Task<void> FakeEngine::acceptAnswer(QString)
{
    co_await step(QStringLiteral("acceptAnswer"));
}

QCoro::Task<void> FakeEngine::addRemoteCandidates(QList<CallICECandidate> candidates)
{
    // Kept even when the step then fails, so the list shows what was handed over, not what was
    // accepted.
    remoteCandidates.append(candidates);
    co_await step(QStringLiteral("addRemoteCandidates"));
}

QCoro::Task<QString> FakeEngine::createRestartOffer()
{
    co_await step(QStringLiteral("createRestartOffer"));
    // Gives the same text as createOffer unless the test changes offer in between; only the entry
    // in calls tells a restart from a first offer.
    co_return QString(offer);
}

void FakeEngine::updateIceServers(const IceServerConfig&)
{
    calls.append(QStringLiteral("updateIceServers"));
    // This call is synchronous, so it ignores holds, and its failure reaches the caller directly
    // with no suspension needed.
    if (auto failure = failures.find(QStringLiteral("updateIceServers")); failure != failures.end() && failure->second > 0) {
        failure->second -= 1;
        throw StepError();
    }
}

void FakeEngine::setMuted(bool value)
{
    // Stays empty until the first call, so a test can tell "never set" from "set to false".
    muted = value;
}

void FakeEngine::close()
{
    // A repeated close does nothing, so "close" appears in calls at most once however often it is
    // requested.
    if (closed)
        return;
    closed = true;
    calls.append(QStringLiteral("close"));
    clearCallbacks();
}

namespace {
// Writes into the event list of the FakeSoundOutput that loaded it, by reference, so that output
// must outlive its sounds.
class FakeSound final : public CallSound {
public:
    FakeSound(QStringList& events, QString name) : m_events(events), m_name(std::move(name)) {}
    bool play() override
    {
        m_events.append(QStringLiteral("play ") + m_name);
        return true;
    }
    void stop() override { m_events.append(QStringLiteral("stop ") + m_name); }

private:
    QStringList& m_events;
    QString m_name;
};
} // namespace

std::unique_ptr<CallSound> FakeSoundOutput::load(const QString& path, int loops)
{
    const QString name = QFileInfo(path).completeBaseName();
    // The attempt is recorded before failLoads is checked, so a failed load shows as a "load" line
    // with no "play" after it.
    events.append(QStringLiteral("load %1 %2").arg(name).arg(loops));
    if (failLoads)
        return nullptr;
    return std::make_unique<FakeSound>(events, name);
}

QCoro::Task<void> FakeBridge::reportIncoming(QUuid callUUID, QString displayName)
{
    reports.append(QStringLiteral("incoming %1 %2").arg(callUUID.toString(QUuid::WithoutBraces).left(8), displayName));
    // The report is already recorded here, so a test can see the call announced while the system
    // has yet to reply. A failure, if set, comes only after the release.
    if (incomingHold) {
        const std::shared_ptr<CallWakeup> wakeup = incomingHold->wakeup;
        co_await wakeup;
    }
    if (failIncoming) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw StepError();
    }
}

void FakeBridge::reportOutgoing(const QUuid& callUUID, const QString& displayName)
{
    reports.append(QStringLiteral("outgoing %1 %2").arg(callUUID.toString(QUuid::WithoutBraces).left(8), displayName));
}

void FakeBridge::reportOutgoingConnected(const QUuid& callUUID)
{
    reports.append(QStringLiteral("connected ") + callUUID.toString(QUuid::WithoutBraces).left(8));
}

void FakeBridge::reportEnded(const QUuid& callUUID, CallEndReason reason)
{
    reports.append(QStringLiteral("ended %1 %2").arg(callUUID.toString(QUuid::WithoutBraces).left(8), callEndReasonName(reason)));
}

// The request functions only record. They do not call back as a real system would, so a test has
// to deliver the resulting action itself.
void FakeBridge::requestEnd(const QUuid&)
{
    reports.append(QStringLiteral("requestEnd"));
}

void FakeBridge::requestAnswer(const QUuid&)
{
    reports.append(QStringLiteral("requestAnswer"));
}

void FakeBridge::requestMute(const QUuid&, bool muted)
{
    reports.append(QStringLiteral("requestMute %1").arg(muted));
}

namespace {
// Guards the list of captures and the lines inside them, as messages may be logged from any
// thread.
std::mutex captureMutex;
QList<QStringList*> activeCaptures;
QtMessageHandler previousHandler = nullptr;

// Gives call log lines to every live capture and passes them no further. Other messages go to the
// previous handler after the lock is released, so a handler that logs in turn cannot deadlock on
// the mutex.
void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        std::lock_guard lock(captureMutex);
        // The category may be null, so it is tested before the comparison, which goes by content
        // and not by pointer.
        if (!activeCaptures.isEmpty() && context.category
            && QByteArray(context.category) == "com.vemlo.tessarin.call") {
            for (QStringList* lines : activeCaptures)
                lines->append(message);
            return;
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

CallLogCapture::CallLogCapture()
{
    std::lock_guard lock(captureMutex);
    // Only the first capture installs the handler. A nested one doing so would store
    // captureHandler as its own predecessor, and passing a message on would recurse without end.
    if (activeCaptures.isEmpty())
        previousHandler = qInstallMessageHandler(captureHandler);
    activeCaptures.append(&m_lines);
}

CallLogCapture::~CallLogCapture()
{
    std::lock_guard lock(captureMutex);
    // The list holds a bare pointer to m_lines, so it must be removed before the member is
    // destroyed. The last capture to go restores the earlier handler.
    activeCaptures.removeOne(&m_lines);
    if (activeCaptures.isEmpty())
        qInstallMessageHandler(previousHandler);
}

QStringList CallLogCapture::lines() const
{
    std::lock_guard lock(captureMutex);
    // Returns a copy made under the lock, so callers can search it while other threads go on
    // logging.
    return m_lines;
}

qsizetype CallLogCapture::count(const QString& fragment) const
{
    const QStringList all = lines();
    return std::count_if(all.begin(), all.end(), [&](const QString& line) { return line.contains(fragment); });
}

QString validSdp(const QString& sessionName, int candidates)
{
    QStringList lines = {QStringLiteral("v=0"), QStringLiteral("o=- 1 1 IN IP4 127.0.0.1"),
                         QStringLiteral("s=") + sessionName, QStringLiteral("a=fingerprint:sha-256 AA:BB"),
                         QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111"), QStringLiteral("a=rtpmap:111 opus/48000/2")};
    for (int i = 0; i < candidates; ++i)
        lines << QStringLiteral("a=candidate:%1 1 udp 2130706431 127.0.0.1 %2 typ host").arg(i + 1).arg(40000 + i);
    // SDP lines end in CRLF. The joined text also passes through the policy's Opus rewrite, so
    // tests should compare with this result and not with the lines above.
    return SDPPolicy::rewriteOpusParameters(lines.join(QStringLiteral("\r\n")));
}

} // namespace tessarin::test
