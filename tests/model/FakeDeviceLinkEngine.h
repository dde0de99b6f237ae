/*
 * Stands in for the device link engine so that a test can drive a linking flow step by step.
 * Offers and authorizations are made by the real DeviceLinkSession, while the waits for hello,
 * authorization, import and send stop at a LinkGate each until the test opens or fails it, or the
 * stop token fires. Calls leave their arguments or a count in public fields, which the test reads
 * back; results and errors are set there beforehand.
 */
#pragma once

#include "Tessarin/Model/DeviceLinkEngine.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Connection/Wakeup.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>

#include <functional>
#include <vector>

namespace tessarin::test {

// A step of the fake link that waits until the test lets it pass or fail, or its stop token
// fires (OperationCancelled), as the engine's polling does.
struct LinkGate {
    // Stays open once released, so later waits on the same gate do not block. A stored error stays
    // too, and fails them all.
    bool open = false;
    std::exception_ptr error;
    Wakeup wakeup;

    void release()
    {
        // Set before waking, because a woken waiter checks open again and would otherwise go back
        // to sleep.
        open = true;
        wakeup.wakeAll();
    }
    void fail(std::exception_ptr failure)
    {
        // Stored before the gate opens, since waiters look for it as soon as they are through.
        error = std::move(failure);
        release();
    }
};

// The device link as a script: every step records its call; the waits pass through gates.
class FakeDeviceLinkEngine final : public DeviceLinkEngine {
public:
    ~FakeDeviceLinkEngine() override; // in tests/model/fakes: compiled once, not in every test file
    QCoro::Task<DeviceLinkSession::Attempt> makeLinkOffer() override
    {
        co_await yieldOnce();
        // Counted before the error is thrown, so failed attempts are included.
        ++offers;
        if (offerError)
            std::rethrow_exception(offerError);
        co_return DeviceLinkSession::makeOffer(QDateTime::currentDateTimeUtc(), 604800);
    }
    QCoro::Task<QString> awaitLinkHello(DeviceLinkSession::Attempt& attempt, double timeoutSeconds,
                                        std::stop_token stop) override
    {
        // Recorded before the wait, so a test can read it while the step is still blocked. Both
        // waits append to this one list, in call order.
        timeouts.push_back(timeoutSeconds);
        co_await pass(hello, stop);
        // Written into the caller's attempt only after the gate, so a stopped or failed wait
        // leaves it unchanged.
        attempt.hello = QByteArray(32, '\x07');
        QString code = helloCode;
        co_return code;
    }
    QCoro::Task<QByteArray> awaitLinkAuthorization(const DeviceLinkSession::Attempt&, double timeoutSeconds,
                                                   std::stop_token stop) override
    {
        timeouts.push_back(timeoutSeconds);
        co_await pass(authorization, stop);
        co_return QByteArrayLiteral("sealed");
    }
    QCoro::Task<qint64> importLinkPayload(const DeviceLinkSession::Attempt&, QByteArray sealed, Progress progress,
                                          std::stop_token stop) override
    {
        importedPayloads.append(sealed);
        // Kept so that a test can report further progress later, even after the step has ended.
        lastProgress = progress;
        // Comes before the first suspension, so the caller has the 0.5 report before it gets the
        // task back.
        progress(0.5, QStringLiteral("正在导入聊天记录…"));
        co_await pass(import, stop);
        // Runs after the gate and before the count is returned, so its changes are in place when
        // the caller resumes.
        if (onImported)
            onImported();
        co_return importedMessages;
    }
    QCoro::Task<DeviceLinkSession::Authorization> acceptLinkOffer(QString text) override
    {
        co_await yieldOnce();
        accepted.append(text);
        if (acceptError)
            std::rethrow_exception(acceptError);
        co_return DeviceLinkSession::authorize(DeviceLinkSession::Offer::parse(text));
    }
    QCoro::Task<qint64> sendLinkPayload(DeviceLinkSession::Authorization authorization, Proto::Platform platform,
                                        std::optional<int> historyDays, Progress progress,
                                        std::stop_token stop) override
    {
        // Whether the authorization was confirmed is read now, at the time of the call.
        sends.push_back({authorization.isConfirmed(), platform, historyDays});
        lastProgress = progress;
        progress(0.1, QStringLiteral("正在打包聊天记录…"));
        co_await pass(send, stop);
        // Set only past the gate: a send that was stopped or failed leaves it false.
        posted = true;
        co_return sentMessages;
    }
    QCoro::Task<QList<LinkedDevice>> linkedDevices() override
    {
        co_await yieldOnce();
        ++listings;
        // One outcome is used up per listing. With {null, error} the first listing succeeds, the
        // second throws, and the third and later ones succeed.
        if (!listingOutcomes.empty()) {
            std::exception_ptr outcome = listingOutcomes.front();
            listingOutcomes.erase(listingOutcomes.begin());
            if (outcome)
                std::rethrow_exception(outcome);
        }
        QList<LinkedDevice> listed = devices; // co_return of a member would move it
        co_return listed;
    }
    QCoro::Task<void> revokeDevice(DeviceID deviceID) override
    {
        co_await yieldOnce();
        // Only recorded: devices keeps its entry, so a test that expects the device gone must
        // remove it itself.
        revoked.append(deviceID);
        if (revokeError)
            std::rethrow_exception(revokeError);
    }

    struct Send {
        bool confirmed = false;
        Proto::Platform platform = Proto::Platform::macOS;
        std::optional<int> historyDays;
    };

    LinkGate hello, authorization, import, send;
    QString helloCode = QStringLiteral("123456");
    qint64 importedMessages = 0, sentMessages = 0;
    std::exception_ptr offerError, acceptError, revokeError;
    std::vector<std::exception_ptr> listingOutcomes; // one per listing, none = success
    std::function<void()> onImported;
    Progress lastProgress;
    int offers = 0, listings = 0;
    std::vector<double> timeouts;
    QStringList accepted;
    QList<QByteArray> importedPayloads;
    std::vector<Send> sends;
    bool posted = false;
    QList<LinkedDevice> devices;
    QList<DeviceID> revoked;

private:
    // A zero timer returns to the event loop, so a step suspends at least once even when its gate
    // is already open.
    static QCoro::Task<void> yieldOnce() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }
    static QCoro::Task<void> pass(LinkGate& gate, std::stop_token stop)
    {
        co_await yieldOnce();
        {
            // Wakes the waiter when stop is requested; without it a stopped step would sleep until
            // the gate opened. The block ends the registration before anything is thrown.
            std::stop_callback onStop(stop, [&gate] { gate.wakeup.wakeAll(); });
            while (!gate.open && !stop.stop_requested())
                co_await gate.wakeup.wait();
        }
        // Checked first, so a stop wins over an open gate and over its error.
        if (stop.stop_requested())
            throw OperationCancelled();
        if (gate.error)
            std::rethrow_exception(gate.error);
    }
};

} // namespace tessarin::test
