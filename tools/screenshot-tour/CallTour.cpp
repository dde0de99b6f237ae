/*
 * Takes one call snapshot through a scripted series of states and shoots the call window after
 * each change. The snapshot is a single shared struct: a step sets the fields it names and the
 * rest carry over, so the order of the steps matters. Setting it on the coordinator is what the
 * hook's window follows, and a stopped clock gives both of them the same fixed time.
 */
#include "tools/screenshot-tour/CallTour.h"
#include "tools/screenshot-tour/TourWindowFrame.h"

#include "Tessarin/CallWindow/CallWindowHook.h"
#include "Tessarin/Calls/CallCoordinator.h"
#include "Tessarin/Preferences/AppPreferences.h"

#include <QCoreApplication>
#include <QUuid>

namespace tessarin {

namespace {

// A clock stopped at one moment, so the duration in a shot does not depend on when it was taken.
class StoppedCallClock final : public CallClock {
public:
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return 0; }
    // Ends without waiting and reports false, so code that awaits this clock is not held up in
    // real time.
    QCoro::Task<bool> sleep(qint64, CallCancelToken) override { co_return false; }

private:
    QDateTime m_now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
};

} // namespace

void shootCallScreens(const TourShot& shoot, MicrophoneModeMonitor& microphoneMode, AppPreferences* preferences)
{
    CallCoordinator::Dependencies dependencies;
    dependencies.clock = std::make_shared<StoppedCallClock>();
    CallCoordinator coordinator(dependencies);
    const UserID nextCaller = UserID::fromHex(QStringLiteral("fedcba9876543210fedcba9876543210"));
    // Ids other than the second caller's get the first peer's name.
    coordinator.displayName = [nextCaller](const UserID& user) {
        return QString::fromUtf8(user == nextCaller ? "李四" : "张三");
    };
    // Built after the coordinator, and so destroyed before it.
    CallWindowHook hook(coordinator, microphoneMode, dependencies.clock, nullptr);

    CallCoordinator::ActiveCall call;
    call.callId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    call.callUUID = QUuid::fromString(QStringLiteral("11111111-1111-1111-1111-111111111111"));
    call.peer = UserID::fromHex(QStringLiteral("0123456789abcdef0123456789abcdef"));
    const auto show = [&](const char* name, const std::function<void(CallCoordinator::ActiveCall&)>& change) {
        change(call);
        coordinator.setCurrent(call);
        // The window lays itself out in posted events.
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
        // If the hook has no window for this state, the shot is left out and the script goes on.
        if (CallWindowController* window = hook.window().controller())
            shootFramedWindow(shoot, QString::fromLatin1(name), window);
    };

    call.direction = CallDirection::incoming;
    show("call-01-incoming", [](auto& c) { c.phase = CallPhase::incoming(); });
    // Back to no call, because the outgoing series reuses the same call id and should not look
    // like a change to the incoming call.
    coordinator.setCurrent(std::nullopt);

    call.direction = CallDirection::outgoing;
    show("call-02-calling", [](auto& c) { c.phase = CallPhase::outgoing(); });
    show("call-03-peer-ringing", [](auto& c) { c.remoteRinging = true; });
    show("call-04-connecting", [](auto& c) { c.phase = CallPhase::connecting(); });
    const QDateTime now = dependencies.clock->now();
    show("call-05-active-muted", [&](auto& c) {
        c.phase = CallPhase::active();
        // Read against the same stopped clock, the call has lasted exactly 125 seconds, or 2
        // minutes 5 seconds.
        c.connectedAt = now.addSecs(-125);
        c.muted = true;
    });
    show("call-06-active-poor-network", [](auto& c) {
        c.muted = false;
        CallMediaStats stats;
        stats.rttMs = 650;
        c.stats = stats;
    });
    show("call-07-reconnecting", [](auto& c) { c.reconnecting = true; });
    show("call-08-no-microphone", [](auto& c) {
        c.reconnecting = false;
        c.stats.reset();
        // The poor-network figures are cleared above so that this shot shows the missing
        // microphone alone.
        c.audio = CallAudioDevices{false, true};
    });
    show("call-09-no-audio-devices", [](auto& c) { c.audio = CallAudioDevices{false, false}; });
    preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
    // The call itself does not change; going through show sets it again and lets the window take
    // the dark colours before the shot.
    show("call-09-no-audio-devices-dark", [](auto&) {});
    preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
    show("call-10-declined", [](auto& c) {
        // Default devices again, or the missing-device state of the earlier shots would carry over
        // into the ended call.
        c.audio = CallAudioDevices{};
        c.phase = CallPhase::ended(CallEndReason::declined);
    });
    // Someone else calls while the declined call is still shown: the window names the new caller.
    show("call-11-next-caller", [&](auto& c) {
        c.callId = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
        c.peer = nextCaller;
        c.direction = CallDirection::incoming;
        c.phase = CallPhase::incoming();
    });
    coordinator.setCurrent(std::nullopt);
}

} // namespace tessarin
