/*
 * Drives both roles of a device link as coroutines and turns each outcome into a stage, the
 * account's device list or a banner. The new device goes through runNewDevice to a code, and
 * confirmDeviceLink then starts runImport. The signed-in device goes through runAuthorizer to a
 * code, and confirmDeviceLink then starts runSend. Each flow holds a task handle, and after each
 * await it goes on only if this object still exists and isLive accepts that handle. Cancelling or
 * replacing the handle therefore silences a flow even when the engine call completes normally.
 */
#include "Tessarin/Model/DeviceLinkModel.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/CancellationCheck.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Protocol/ContactCard.h"
#include "TessarinKit/DeviceLink/LinkError.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>
#include <QThread>

namespace tessarin {

namespace {

// Rethrows the stored exception to recover its type; whatever is not a LinkError gives nullopt, so
// the caller has to choose a fallback.
std::optional<LinkError::Kind> linkErrorKind(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LinkError& link) {
        return link.kind();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

DeviceLinkModel::DeviceLinkModel(AppModel& model, QObject* parent) : QObject(parent), m_model(model) {}

DeviceLinkModel::~DeviceLinkModel()
{
    // Stops a running engine wait; a flow that resumes later finds its QPointer null and returns
    // without touching members.
    cancelTask(m_linkTask);
}

QString DeviceLinkModel::platformLabel()
{
    return AppModelText::tr("电脑");
}

// ---- Fields -------------------------------------------------------------------------------

void DeviceLinkModel::setLinkStage(std::optional<Stage> stage)
{
    // An equal stage emits nothing, so a repeated progress report with the same fraction, note and
    // code causes no update.
    if (m_linkStage == stage)
        return;
    m_linkStage = std::move(stage);
    Q_EMIT linkStageChanged();
}

void DeviceLinkModel::setLinkTargetPlatform(std::optional<Proto::Platform> platform)
{
    if (m_linkTargetPlatform == platform)
        return;
    m_linkTargetPlatform = platform;
    Q_EMIT linkTargetPlatformChanged();
}

void DeviceLinkModel::setLinkAttempt(std::optional<DeviceLinkSession::Attempt> attempt)
{
    // No comparison here, unlike the stage setter: each assignment emits, even when nullopt
    // replaces nullopt.
    m_linkAttempt = std::move(attempt);
    Q_EMIT linkAttemptChanged();
}

void DeviceLinkModel::setLinkAuthorization(std::optional<DeviceLinkSession::Authorization> authorization)
{
    m_linkAuthorization = std::move(authorization);
    Q_EMIT linkAuthorizationChanged();
}

void DeviceLinkModel::setLinkTask(TaskHandle task)
{
    if (m_linkTask == task)
        return;
    m_linkTask = std::move(task);
    Q_EMIT linkTaskChanged();
}

void DeviceLinkModel::setLinkedDevices(QList<LinkedDevice> devices)
{
    if (m_linkedDevices == devices)
        return;
    m_linkedDevices = std::move(devices);
    Q_EMIT linkedDevicesChanged();
}

void DeviceLinkModel::setLinkedDevicesError(std::optional<QString> error)
{
    if (m_linkedDevicesError == error)
        return;
    m_linkedDevicesError = std::move(error);
    Q_EMIT linkedDevicesErrorChanged();
}

TaskHandle DeviceLinkModel::replaceLinkTask()
{
    // The old task is cancelled before the new handle is stored. From then on isLive fails for the
    // old flow on the handle comparison as well.
    cancelTask(m_linkTask);
    TaskHandle task = newTask();
    setLinkTask(task);
    return task;
}

void DeviceLinkModel::finishLinkTask(const TaskHandle& task)
{
    // A flow that has been replaced must not clear its successor's handle, so only the current one
    // is reset.
    if (m_linkTask == task)
        setLinkTask(nullptr);
}

QString DeviceLinkModel::failureText(const std::exception_ptr& error) const
{
    return m_model.userMessage(error);
}

QString DeviceLinkModel::scanFailureText(const std::exception_ptr& error) const
{
    // An error that is not a LinkError is treated as malformedPayload and lands in the default
    // branch, which appends the general failure text to the prefix.
    switch (linkErrorKind(error).value_or(LinkError::Kind::malformedPayload)) {
    case LinkError::Kind::qrAlreadyUsed:
        return AppModelText::tr("这个二维码已经用过，请在新设备上重新生成");
    case LinkError::Kind::peerTooOld:
        return AppModelText::tr("新设备版本过旧，请先升级再链接");
    default:
        return AppModelText::tr("二维码无法识别：") + m_model.userMessage(error);
    }
}

// Reports may come from another thread; they are applied on this one, only while the flow
// that asked for them is still transferring.
DeviceLinkEngine::Progress DeviceLinkModel::progressReporter(const TaskHandle& task, std::optional<QString> code)
{
    // The callback can outlive this object inside the engine, so it holds a QPointer and the task
    // handle instead of a bare this.
    QPointer<DeviceLinkModel> self(this);
    return [self, task, code](double fraction, QString note) {
        auto apply = [self, task, code, fraction, note] {
            // Checked when the report is applied, not when it arrives: a queued report may run
            // after a cancel or after the flow has ended, and must not put a transferring stage
            // over the final one.
            if (!self || !self->isLive(task) || !self->m_linkStage || !self->m_linkStage->is(Stage::Kind::transferring))
                return;
            self->setLinkStage(Stage::transferring(fraction, note, code));
        };
        // A report on this object's thread takes effect before the callback returns; one from
        // elsewhere is queued to this object's thread, where the stage may be written.
        if (self && QThread::currentThread() == self->thread())
            apply();
        else if (self)
            QMetaObject::invokeMethod(self.data(), apply, Qt::QueuedConnection);
    };
}

// ---- Operations ---------------------------------------------------------------------------

void DeviceLinkModel::beginDeviceLink(bool asNewDevice)
{
    // The running flow is stopped before its fields are cleared, so it cannot write them back when
    // it resumes.
    cancelTask(m_linkTask);
    setLinkTask(nullptr);
    setLinkTargetPlatform(std::nullopt);
    // The other role's keys go at once; a new attempt replaces this device's own.
    if (asNewDevice) {
        setLinkAuthorization(std::nullopt);
        setLinkAttempt(std::nullopt);
        // The payload stays empty until runNewDevice has an offer; the stage is already showingQR
        // so that dropNewDeviceLink recognises the flow in the meantime.
        setLinkStage(Stage::showingQR(QString(), platformLabel()));
        runNewDevice(replaceLinkTask());
    } else {
        setLinkAttempt(std::nullopt);
        setLinkStage(Stage::scanning());
    }
}

void DeviceLinkModel::handleScannedCode(const QString& text)
{
    // A contact card is tried first: the same scanner accepts both, and a card ends the link and
    // goes on as a friend request.
    if (const std::optional<UserID> user = ContactCard::parse(text)) {
        cancelDeviceLink();
        m_model.addFriend(user->hex());
        return;
    }
    setLinkAttempt(std::nullopt);
    // A platform chosen for an earlier scan must not carry over to this device; confirmDeviceLink
    // does nothing until one is chosen again.
    setLinkTargetPlatform(std::nullopt);
    runAuthorizer(replaceLinkTask(), text);
}

void DeviceLinkModel::confirmDeviceLink()
{
    // Decided before anything is cancelled: a confirm that has nothing to do must not stop a
    // flow that is still waiting.
    if (m_linkAuthorization) {
        if (!m_linkTargetPlatform)
            return;
        // The code is confirmed on a copy that moves into the send, while m_linkAuthorization
        // stays set until the link is cancelled, restarted as a new device or scanned again.
        DeviceLinkSession::Authorization authorization = *m_linkAuthorization;
        authorization.confirmCode();
        runSend(replaceLinkTask(), std::move(authorization), *m_linkTargetPlatform);
        return;
    }
    // The code is required as well as the stage because runImport dereferences it without a check
    // of its own.
    if (m_linkAttempt && m_linkStage && m_linkStage->is(Stage::Kind::confirmingAsNewDevice) && m_linkStage->code)
        runImport(replaceLinkTask(), *m_linkAttempt);
}

void DeviceLinkModel::cancelDeviceLink()
{
    cancelTask(m_linkTask);
    setLinkTask(nullptr);
    setLinkAttempt(std::nullopt);
    setLinkAuthorization(std::nullopt);
    setLinkTargetPlatform(std::nullopt);
    setLinkStage(std::nullopt);
}

void DeviceLinkModel::dropNewDeviceLink()
{
    // Before its offer exists a new device's flow has no attempt yet, only its stage.
    if (m_linkAttempt || (m_linkStage && m_linkStage->is(Stage::Kind::showingQR)))
        cancelDeviceLink();
}

QCoro::Task<void> DeviceLinkModel::reloadLinkedDevices()
{
    // The object may be destroyed during the await, so self is tested before any member is used
    // again.
    QPointer<DeviceLinkModel> self(this);
    DeviceLinkEngine* engine = &m_model.session().deviceLink();
    QList<LinkedDevice> devices;
    std::exception_ptr failure;
    try {
        const QCoro::Task<QList<LinkedDevice>> listing = engine->linkedDevices();
        devices = co_await listing;
    } catch (...) {
        // The error is stored rather than handled here, because building its text needs m_model
        // and must wait for the self check.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        setLinkedDevices(std::move(devices));
        setLinkedDevicesError(std::nullopt);
    } else if (!isCancellation(failure)) {
        // A failure keeps the list loaded earlier and sets the error beside it; a cancellation
        // changes neither.
        setLinkedDevicesError(failureText(failure));
    }
}

QCoro::Task<void> DeviceLinkModel::revokeLinkedDevice(DeviceID deviceID)
{
    QPointer<DeviceLinkModel> self(this);
    DeviceLinkEngine* engine = &m_model.session().deviceLink();
    std::exception_ptr failure;
    try {
        const QCoro::Task<void> revoking = engine->revokeDevice(deviceID);
        co_await revoking;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_model.setBanner(AppBanner::warning(AppModelText::tr("退出登录失败：") + failureText(failure)));
        co_return;
    }
    // Reloading is what takes the revoked device off the list, as nothing is removed locally.
    const QCoro::Task<void> reloading = reloadLinkedDevices();
    co_await reloading;
}

// ---- The flows ----------------------------------------------------------------------------

QCoro::Task<void> DeviceLinkModel::runNewDevice(TaskHandle task)
{
    QPointer<DeviceLinkModel> self(this);
    DeviceLinkEngine* engine = &m_model.session().deviceLink();
    std::optional<DeviceLinkSession::Attempt> attempt;
    QString code;
    std::exception_ptr failure;
    try {
        const QCoro::Task<DeviceLinkSession::Attempt> offering = engine->makeLinkOffer();
        attempt.emplace(co_await offering);
    } catch (...) {
        failure = std::current_exception();
    }
    // A flow that is no longer live leaves the handle alone too, since whoever cancelled it has
    // already cleared or replaced it.
    if (!self || !isLive(task))
        co_return;
    if (!failure) {
        // Published before the hello arrives, so the link can be shown while the engine waits for
        // the other device.
        setLinkAttempt(attempt);
        setLinkStage(Stage::showingQR(attempt->offer.qrString(), platformLabel()));
        try {
            const QCoro::Task<QString> waiting = engine->awaitLinkHello(*attempt, linkTimeoutSeconds, task->token());
            code = co_await waiting;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !isLive(task))
            co_return;
    }
    if (failure) {
        setLinkStage(Stage::failed(failureText(failure)));
    } else {
        // awaitLinkHello completes the local attempt, not the member's copy, so it is stored a
        // second time. Without this, confirmDeviceLink would pass runImport an attempt lacking the
        // hello.
        setLinkAttempt(attempt);
        setLinkStage(Stage::confirmingAsNewDevice(code));
    }
    // The flow ends here while the user compares codes; confirming starts a new task, so no handle
    // is held during that pause.
    finishLinkTask(task);
}

QCoro::Task<void> DeviceLinkModel::runAuthorizer(TaskHandle task, QString text)
{
    QPointer<DeviceLinkModel> self(this);
    DeviceLinkEngine* engine = &m_model.session().deviceLink();
    std::optional<DeviceLinkSession::Authorization> authorization;
    std::exception_ptr failure;
    try {
        // This call takes no stop token, so a cancel during it shows only in the isLive check
        // afterwards.
        const QCoro::Task<DeviceLinkSession::Authorization> accepting = engine->acceptLinkOffer(text);
        authorization.emplace(co_await accepting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isLive(task))
        co_return;
    if (failure) {
        setLinkStage(Stage::failed(scanFailureText(failure)));
    } else {
        // Code and device id are read before the authorization is moved into the member.
        const QString code = authorization->code();
        const QString peer = AppModelText::tr("新设备 %1").arg(authorization->offer().deviceID.shortHex());
        setLinkAuthorization(std::move(authorization));
        setLinkStage(Stage::confirmingAsAuthorizer(code, peer));
    }
    finishLinkTask(task);
}

QCoro::Task<void> DeviceLinkModel::runSend(TaskHandle task, DeviceLinkSession::Authorization authorization,
                                           Proto::Platform platform)
{
    QPointer<DeviceLinkModel> self(this);
    DeviceLinkEngine* engine = &m_model.session().deviceLink();
    const QString code = authorization.code();
    // Set before the engine starts, because progressReporter drops reports unless the stage is
    // already transferring.
    setLinkStage(Stage::transferring(0, AppModelText::tr("正在准备…"), code));
    qint64 sent = 0;
    std::exception_ptr failure;
    try {
        const QCoro::Task<qint64> sending = engine->sendLinkPayload(std::move(authorization), platform, historyDays,
                                                                    progressReporter(task, code), task->token());
        sent = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isLive(task))
        co_return;
    setLinkStage(failure ? Stage::failed(failureText(failure)) : Stage::sent(int(sent)));
    finishLinkTask(task);
}

QCoro::Task<void> DeviceLinkModel::runImport(TaskHandle task, DeviceLinkSession::Attempt attempt)
{
    QPointer<DeviceLinkModel> self(this);
    DeviceLinkEngine* engine = &m_model.session().deviceLink();
    // QCoro tasks run at once up to their first suspension, so this still reads the stage whose
    // code confirmDeviceLink has just checked.
    setLinkStage(Stage::waitingForPeerConfirmation(*m_linkStage->code));
    std::exception_ptr failure;
    QByteArray sealed;
    try {
        const QCoro::Task<QByteArray> waiting = engine->awaitLinkAuthorization(attempt, linkTimeoutSeconds, task->token());
        sealed = co_await waiting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isLive(task))
        co_return;
    qint64 imported = 0;
    if (!failure) {
        // The new device's transfer carries no code, and from here progress reports are accepted.
        setLinkStage(Stage::transferring(0, AppModelText::tr("正在导入…"), std::nullopt));
        try {
            const QCoro::Task<qint64> importing =
                engine->importLinkPayload(attempt, sealed, progressReporter(task, std::nullopt), task->token());
            imported = co_await importing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !isLive(task))
            co_return;
    }
    // A relogin keeps the history this device held: an import that adds none of it must not
    // read as if the chats were gone.
    bool keptHistory = false;
    if (!failure) {
        ChatStore* store = &m_model.store();
        try {
            auto count = [store] { return store->messageCount(); };
            auto counting = offMainThread(std::move(count));
            const qint64 stored = co_await counting;
            // The store is counted after the import, so a larger total means older messages were
            // there: 1200 stored with 300 imported gives true, 300 with 300 gives false.
            keptHistory = stored > imported;
        } catch (const std::exception&) {
            // The import has already succeeded, so a failed count merely loses the hint and does
            // not fail the link.
            keptHistory = false;
        }
        if (!self || !isLive(task))
            co_return;
    }
    if (!failure) {
        // Done is shown before the session is activated; if activation throws, the failed stage
        // below replaces it.
        setLinkStage(Stage::done(int(imported), keptHistory));
        m_model.noteSessionEstablishedInProcess();
        try {
            const QCoro::Task<void> activating = m_model.activateSession();
            co_await activating;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !isLive(task))
            co_return;
    }
    // Shared exit for a failed wait, import or activation, as each later step is skipped once
    // failure is set.
    if (failure)
        setLinkStage(Stage::failed(failureText(failure)));
    finishLinkTask(task);
}

} // namespace tessarin
