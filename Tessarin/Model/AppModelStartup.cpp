// Start-up, the pending sign-out, session activation, registration, lock, unlock and the
// handling of a device the account has removed.

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "Tessarin/Model/MomentsModel.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "Tessarin/Model/SessionServiceErrors.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

#include <array>

namespace tessarin {

namespace {
// The download limit is counted in decimal megabytes: a preference of 50 becomes 50,000,000.
constexpr qint64 downloadLimitUnit = 1'000'000;

// Whether start-up work may take its next step: the model is still there and was not terminated.
auto goingOn(AppModel* model)
{
    // Covers two endings: the model destroyed, or start-up cancelled while the model still exists.
    // Callers test it after an await, before they touch a member again.
    return [self = QPointer<AppModel>(model), startup = model->startup()] { return self && !startup->isCancelled(); };
}
} // namespace

// Picks the first phase after launch. Without a restorable session it is relogin or onboarding; a
// pending sign-out goes to logout; a due lock shows the lock screen; otherwise the session is
// activated. Errors from these steps end in the failed phase.
QCoro::Task<void> AppModel::start()
{
    const auto going = goingOn(this);
    std::exception_ptr failure;
    try {
        const bool restored = co_await m_session->restore();
        if (!going())
            co_return;
        if (!restored) {
            // Data left by an earlier account is what separates a user who has to sign in again
            // from a new one.
            const bool previous = co_await m_session->hasPreviousAccountData();
            if (!going())
                co_return;
            setPhase(previous ? Phase::relogin() : Phase::onboarding());
            co_return;
        }
        setIdentity(m_session->currentIdentity());
        const ModelPreferences preferences = m_preferences->values();
        // Checked before the account's data is loaded: a sign-out that was asked for but not
        // finished is taken up again here.
        if (preferences.signedOut) {
            co_await logout();
            co_return;
        }
        setRestoredSessionOnLaunch(!m_establishedSessionInProcess);
        // Two things call for a lock: the app was locked when it last ran, or the user wants to
        // authenticate at launch.
        const bool lockDue = preferences.locked || preferences.requireLocalAuthentication;
        // A lock nobody has opened here yet might never open (no usable login password).
        if (lockDue && preferences.unlockChecked) {
            setPhase(Phase::locked());
            co_return;
        }
        // Reached with locked set when unlockChecked is false: the lock is skipped, and the stored
        // flag is cleared to match the session that now opens.
        if (preferences.locked)
            m_preferences->setLocked(false);
        // The notice below has to come after this call, because activateSession clears the banner
        // as one of its last steps.
        co_await activateSession();
        // Not a warning: the connection clears those, and this one must be read.
        if (lockDue && going())
            setBanner(AppBanner::danger(AppModelText::tr(
                "未锁定：还没有在本机用系统登录密码解锁过。只有能用系统登录密码解锁时才会锁定。")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && going())
        setPhase(Phase::failed(userMessage(failure)));
}

QCoro::Task<void> AppModel::logout()
{
    const auto going = goingOn(this);
    std::exception_ptr failure;
    // Stays unset for errors that are not a LogoutError. An unset value differs from both kinds
    // named further down, so those errors end in the failed phase and not in a resumed session.
    std::optional<LogoutError::Kind> refusal;
    try {
        const LogoutOptions options;
        co_await performLogout(options);
        co_return;
    } catch (const LogoutError& error) {
        refusal = error.kind();
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!going())
        co_return;
    if (refusal == LogoutError::Kind::needsNetwork) {
        setPhase(Phase::failed(AppModelText::tr("连不上服务器，无法安全退出，请联网后重试")));
        co_return;
    }
    if (refusal != LogoutError::Kind::lastDevice && refusal != LogoutError::Kind::goneUnconfirmed) {
        setPhase(Phase::failed(userMessage(failure)));
        co_return;
    }
    // The refusal has been dealt with; cleared so that the check at the end reports a failure of
    // activateSession and not the old one.
    failure = nullptr;
    // The last device, or one only the server calls gone: the sign-out could end the account
    // without anyone being asked, so the session goes on (a removed device is told so there).
    m_preferences->setSignedOut(false);
    try {
        co_await activateSession();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && going())
        setPhase(Phase::failed(userMessage(failure)));
}

// Brings a session from restored or new to ready: options, clean-up, data loads, pumps, phase,
// connection. An exception leaves it before the ready phase and goes to the caller, which decides
// what to show.
QCoro::Task<void> AppModel::activateSession()
{
    // Each step resumes from the event loop: by then the user may have quit and the model gone.
    const auto going = goingOn(this);
    if (!going())
        co_return;
    installNotificationHandler();
    const ModelPreferences preferences = m_preferences->values();
    // The clamp keeps a stored limit usable whatever it holds: 0 becomes 1 and allows 1,000,000
    // bytes, 5000 becomes 1024 and allows 1,024,000,000.
    m_session->setAutomaticDownloads(preferences.automaticFileDownloads,
                                     qint64(std::clamp(preferences.downloadLimitMB, 1, 1024)) * downloadLimitUnit,
                                     preferences.downloadViewedElsewhere);
    m_session->setSendsOriginalImages(preferences.sendOriginalImages);
    setIdentity(m_session->currentIdentity());

    // Outgoing messages left pending without a queued envelope can no longer be sent as such.
    ChatStore* store = m_store.get();
    // Awaited before the lists load and the connection opens, so that stale messages already count
    // as failed when the rest starts.
    co_await offMainThread([store] { store->failStalePendingMessages(); });
    if (!going())
        co_return;

    using Step = QCoro::Task<void> (AppModel::*)();
    // The order matters: contacts come first, each ensure step comes before the reload of the same
    // data, and the event pump starts last, when these lists are loaded.
    const std::array<Step, 6> steps{&AppModel::reloadContacts, &AppModel::ensureMomentActivityInitialized,
                                    &AppModel::reloadMomentActivity, &AppModel::ensureMomentFeedHintInitialized,
                                    &AppModel::reloadMomentFeedHint, &AppModel::startEventPump};
    for (const Step step : steps) {
        // Steps run one after the other and not together, so a step finds the work of the one
        // before it done, and the check between them stops the sequence early.
        QCoro::Task<void> running = (this->*step)();
        co_await std::move(running);
        if (!going())
            co_return;
    }

    // Nothing suspends from here on, so no further check is needed. The pumps start before the
    // ready phase is announced, and connecting comes last.
    startConversationPump();
    startFavoritePump();
    startContactPump();
    startProfileAssetPump();
    startAccountSettingsPump();
    installPreferencesObserver();
    setPhase(Phase::ready());
    setBanner(std::nullopt);
    connect();
}

QCoro::Task<void> AppModel::registerAccount(QString inviteCode, QString username)
{
    const auto going = goingOn(this);
    setBanner(std::nullopt);
    std::exception_ptr failure;
    try {
        co_await m_session->registerAccount(inviteCode, username, m_serverURL);
        if (!going())
            co_return;
        deviceLink().dropNewDeviceLink();
        setRestoredSessionOnLaunch(false);
        // Set before activation. It records that the session was made in this run of the process,
        // which start() reads to tell it from a restored one.
        m_establishedSessionInProcess = true;
        co_await activateSession();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && going()) {
        setPhase(Phase::onboarding());
        showDanger(userMessage(failure));
    }
}

void AppModel::lock()
{
    // Locking makes sense from ready alone; in the other phases the call does nothing.
    if (!m_phase.is(Phase::Kind::ready))
        return;
    // Stored, not just held in the phase, so that quitting while locked does not open the app:
    // start() reads it at the next launch.
    m_preferences->setLocked(true);
    setPhase(Phase::locked());
    // Clears what would otherwise still count as shown behind the lock: the chat, an external page
    // and moment media. The session itself is left alone, so unlocking can return straight to
    // ready.
    setVisibleConversation(std::nullopt);
    setExternalPageURL(QUrl());
    m_moments->setMomentMediaPresentation(std::nullopt);
    cancelDeviceLink();
    if (m_showMainWindow)
        m_showMainWindow();
}

QCoro::Task<void> AppModel::unlockWithDeviceAuthentication()
{
    if (!m_phase.is(Phase::Kind::locked))
        co_return;
    QPointer<AppModel> self(this);
    const QString notUnlocked = AppModelText::tr("未解锁：");
    // The shared copy keeps the authenticator alive for as long as its prompt is open, even if the
    // model goes.
    std::shared_ptr<DeviceAuthenticator> authenticator = m_authenticator;
    bool confirmed = false;
    std::optional<QString> refusal;
    try {
        // The token lets setPhase withdraw the prompt: it requests a stop as soon as the phase is
        // no longer locked.
        confirmed = co_await authenticator->authenticate(AppModelText::tr("解锁 Tessarin 并查看聊天记录。"),
                                                         m_unlockPrompts.get_token());
    } catch (const DeviceAuthenticator::AuthenticationError& error) {
        refusal = error.description();
    } catch (const std::exception& error) {
        refusal = QString::fromUtf8(error.what());
    }
    // The prompt may have stayed open while the device was signed out: its answer is stale then.
    if (!self || !m_phase.is(Phase::Kind::locked))
        co_return;
    // An error has a reason to show. A plain false, handled next, leaves the lock screen as it is
    // without a message.
    if (refusal) {
        showWarning(notUnlocked + *refusal);
        co_return;
    }
    if (!confirmed)
        co_return;
    // With a token held, the session is taken as still running and just the phase has to change.
    // Without one, as when start() stopped at the lock screen before activating, activateSession
    // has to run first.
    if (m_api->token()) {
        setPhase(Phase::ready());
        m_preferences->setLocked(false);
        setBanner(std::nullopt);
        co_return;
    }
    try {
        co_await activateSession();
    } catch (const std::exception& error) {
        refusal = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (refusal) {
        // Activation can fail partway, so the phase is put back to locked. The stored lock flag is
        // still set at this point, since it is cleared after success.
        setPhase(Phase::locked());
        showWarning(notUnlocked + *refusal);
        co_return;
    }
    m_preferences->setLocked(false);
    setBanner(std::nullopt);
}

void AppModel::handleSessionRevoked()
{
    hangUpCall();
    // Renewed before the attempt is cancelled, so work that saved the old generation, as
    // confirmSessionRevoked does, can see that it is out of date.
    renewConnectionGeneration();
    cancelTask(m_connectionAttempt);
    m_connectionAttempt.reset();
    stopMomentActivityPolling();
    resetTyping();
    setPhase(Phase::revoked());
}

// Asks the server again by logging in. True needs an API error that says the device is revoked; a
// successful login or another failure, such as a lost network, gives false, so a passing fault
// does not end the session.
QCoro::Task<bool> AppModel::revocationConfirmed(SessionEngine* session)
{
    try {
        co_await session->login();
    } catch (const APIClient::APIError& error) {
        co_return error.isDeviceRevoked();
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<void> AppModel::confirmSessionRevoked()
{
    QPointer<AppModel> self(this);
    const QUuid generation = m_connectionGeneration;
    const bool confirmed = co_await revocationConfirmed(m_session.get());
    // The login may have taken a while. If the user has since signed out or the phase has moved
    // on, neither showing the revoked screen nor reconnecting would fit.
    if (!self || !(m_phase.is(Phase::Kind::ready) || m_phase.is(Phase::Kind::locked)))
        co_return;
    if (confirmed) {
        handleSessionRevoked();
        co_return;
    }
    qCWarning(log::connection) << "Device removal not confirmed by a second login; connecting again";
    // Another generation means the connection was renewed during the login, so this older request
    // must not start one more.
    if (m_connectionGeneration == generation)
        connect();
}

QCoro::Task<void> AppModel::relinkAfterRevocation()
{
    if (!m_phase.is(Phase::Kind::revoked))
        co_return;
    QPointer<AppModel> self(this);
    setBanner(std::nullopt);
    std::exception_ptr failure;
    bool needsNetwork = false;
    try {
        LogoutOptions options;
        options.preserveHistory = true;
        // The device-removed screen asked before this, naming what erasing the keys loses.
        options.confirmGoneDevice = true;
        co_await performLogout(options);
    } catch (const LogoutError& error) {
        // This kind gets its own text, which asks the user to go online and try again; other
        // failures use the general wording.
        needsNetwork = error.kind() == LogoutError::Kind::needsNetwork;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // This method sets no phase on failure, it adds a warning. Success needs nothing further here.
    if (!failure || !self)
        co_return;
    showWarning(needsNetwork ? AppModelText::tr("连不上服务器，请联网后重试") : userMessage(failure));
}

QString AppModel::userMessage(const std::exception& error) const
{
    return userMessageFor(error);
}

// Rethrowing is the way to get back at the exception's type. The pointer must hold an exception; a
// type not derived from std::exception gets the general text.
QString AppModel::userMessage(const std::exception_ptr& error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userMessageFor(e);
    } catch (...) {
        return AppModelText::tr("操作未完成，请重试。");
    }
}

} // namespace tessarin
