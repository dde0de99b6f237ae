// Logout with teardown, clearing an earlier account's data, and termination.

#include "Tessarin/Model/AppModel.h"

#include "Platform/CallMedia/CallClock.h"
#include "Tessarin/Model/MomentsModel.h"

#include "TessarinKit/Session/OffMainThread.h"
#include "Tessarin/Model/SearchModel.h"
#include "Tessarin/Model/SessionServiceErrors.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace tessarin {

namespace {

// Waits for the task at most `ms` milliseconds; the task itself runs on to its end.
QCoro::Task<void> awaitAtMost(QCoro::Task<void> task, int ms)
{
    const auto done = std::make_shared<CallWakeup>();
    [](QCoro::Task<void> running, std::shared_ptr<CallWakeup> finished) -> QCoro::Task<void> {
        co_await std::move(running);
        finished->fire();
    }(std::move(task), done);
    QTimer::singleShot(ms, QCoreApplication::instance(), [done] { done->fire(); });
    co_await done;
}

QCoro::Task<void> nothing()
{
    co_return;
}

} // namespace

QCoro::Task<void> AppModel::hangUpBeforeDisconnecting()
{
    // The peer learns that the call ended instead of ringing on or waiting for media that never
    // comes. The hang-up has left only once the server took it: what the socket still holds
    // goes with the connection. A server that does not answer holds the quit or sign-out only a
    // moment.
    auto hangUpConfirmed = [](QPointer<AppModel> model) -> QCoro::Task<void> {
        const auto& current = model->m_calls->current();
        const bool live = current && current->phase.isLive();
        QCoro::Task<void> hangingUp = model->hangUpCall();
        co_await std::move(hangingUp);
        if (!live || !model)
            co_return;
        QCoro::Task<void> accepted = model->m_session->untilWrittenAccepted();
        co_await std::move(accepted);
    };
    QCoro::Task<void> waiting = awaitAtMost(hangUpConfirmed(QPointer<AppModel>(this)), hangUpWaitMs);
    co_await std::move(waiting);
}

void AppModel::cancelPumps()
{
    for (const TaskHandle& pump : {m_eventPump, m_conversationPump, m_messagePump, m_messagePage, m_attachmentPump,
                                   m_favoritePump, m_contactPump, m_profileAssetPump, m_accountSettingsPump,
                                   m_friendRecordings})
        cancelTask(pump);
}

QCoro::Task<SessionEngine::LogoutResult> AppModel::performLogout(LogoutOptions options)
{
    QPointer<AppModel> self(this);
    SessionEngine::LogoutOptions engineOptions;
    engineOptions.preserveHistory = options.preserveHistory.value_or(m_preferences->values().preserveHistoryOnLogout);
    engineOptions.confirmDeregister = options.confirmDeregister;
    engineOptions.confirmGoneDevice = options.confirmGoneDevice;
    // Only a logout that goes ahead ends the call, and while its hang-up can still be sent.
    engineOptions.beforeDisconnect = [self]() -> QCoro::Task<void> {
        return self ? self->hangUpBeforeDisconnecting() : nothing();
    };
    SessionEngine::LogoutResult result;
    std::optional<LogoutError> incomplete;
    try {
        result = co_await m_session->logout(engineOptions);
    } catch (const LogoutError& error) {
        // Signed out, but some local data is still there: the session is gone all the same, so
        // the model is torn down and the failure stays on screen instead of a running account.
        if (error.kind() != LogoutError::Kind::incomplete)
            throw;
        incomplete = error;
    }
    if (!self)
        co_return result;
    setRestoredSessionOnLaunch(false);
    m_establishedSessionInProcess = true;
    // Ends the call here too when its hang-up got no answer in time.
    QCoro::Task<void> hangingUp = hangUpCall();
    co_await std::move(hangingUp);
    if (!self)
        co_return result;

    forgetEndedCall();
    renewConnectionGeneration();
    cancelTask(m_connectionAttempt);
    m_connectionAttempt.reset();
    cancelPumps();
    forgetDirectoryNames();
    m_preferences->setOnChange({});
    cancelDeviceLink();
    resetTyping();
    m_api->setToken(std::nullopt);
    m_search->clear();
    setBanner(std::nullopt);
    setSelectedConversation(std::nullopt);
    setConversations({});
    setMessages({});
    setAttachments({});
    m_fileOpener->removeCopies();
    m_moments->resetForLogout();
    std::shared_ptr<NotificationCenter> notifications = m_notifications;
    co_await notifications->clearAll();
    if (!self)
        co_return result;
    setIdentity(std::nullopt);
    if (incomplete) {
        setPhase(Phase::failed(userMessage(*incomplete)));
        throw *incomplete;
    }

    const bool previous = co_await m_session->hasPreviousAccountData();
    if (self)
        setPhase(previous ? Phase::relogin() : Phase::onboarding());
    co_return result;
}

QCoro::Task<void> AppModel::clearLocalData()
{
    QPointer<AppModel> self(this);
    std::exception_ptr failure;
    try {
        co_await m_session->eraseLocalStore();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_fileOpener->removeCopies();
    if (failure)
        showWarning(AppModelText::tr("清除本机记录失败：") + userMessage(failure));
    else
        setPhase(Phase::onboarding());
}

QCoro::Task<void> AppModel::prepareForTermination()
{
    cancelTask(m_startup);
    renewConnectionGeneration();
    cancelTask(m_connectionAttempt);
    m_connectionAttempt.reset();
    cancelPumps();
    forgetDirectoryNames();
    cancelTask(m_bannerExpiry);
    m_preferences->setOnChange({});
    cancelDeviceLink();
    resetTyping();
    stopMomentActivityPolling();
    {
        const QCoro::Task<void> cancelling = m_moments->cancelForTermination();
        co_await cancelling;
    }
    m_search->clear();
    m_fileOpener->removeCopies();
    {
        QCoro::Task<void> hangingUp = hangUpBeforeDisconnecting();
        co_await std::move(hangingUp);
    }
    co_await m_session->shutdown();
    ChatStore* store = m_store.get();
    // Closing waits for the store's lock and its connections, never on the main thread.
    co_await offMainThread([store] { store->closeConnections(); });
}

} // namespace tessarin
