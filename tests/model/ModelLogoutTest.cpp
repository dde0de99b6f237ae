/*
 * Signing out, quitting, revocation and locking are driven here through the model's public calls,
 * with a fake engine, call session, preferences and authenticator behind it. A test scripts the
 * outcome first, for example through logoutError, a hold or a refusal, then runs the task and
 * checks the phase together with what the fakes recorded. The recurring question is which outcomes
 * tear the model down and which leave it as it was. Preferences outlive a model within a test, so
 * flags such as signedOut and locked have to be set before makeModel() and can be read after the
 * start.
 */
#include "tests/model/CallingModelFixture.h"

#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Model/SessionServiceErrors.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

namespace tessarin::test {
namespace {

// Starts each test from a ready, registered model that holds exactly one conversation, so an
// emptied list proves a teardown and a count of 1 proves that nothing was touched.
class LogoutTest : public CallingModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        model->store().saveConversation(
            ConversationRecord::make(ConversationID::random(), ConversationKind::direct, UserID::random()));
        // The list follows the store with a delay, so the setup waits for it. Without the wait,
        // front() in a test could read an empty list.
        ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 1; }));
    }
};

TEST_F(LogoutTest, KeepingHistoryEndsInReloginAndTearsTheModelDown)
{
    // Selection, banner and call are all set before the logout. Otherwise the checks that they are
    // gone would pass without proving anything.
    model->setSelectedConversation(model->conversations().front().convID);
    model->setBanner(AppBanner::danger(QStringLiteral("d")));
    runTask(model->startCall(calls.peer));
    ASSERT_TRUE(model->isCallInProgress());
    const auto result = runTask(model->performLogout(AppModel::LogoutOptions{}));
    EXPECT_FALSE(result.deregistered);
    ASSERT_EQ(fake->logoutOptions.size(), 1u);
    // The options were default-constructed, so this also fixes the default: history is kept unless
    // the caller says otherwise.
    EXPECT_TRUE(fake->logoutOptions[0].preserveHistory);
    EXPECT_EQ(model->phase(), AppPhase::relogin());
    EXPECT_FALSE(model->identity());
    EXPECT_TRUE(model->conversations().empty());
    EXPECT_FALSE(model->selectedConversation());
    EXPECT_FALSE(model->banner());
    EXPECT_FALSE(model->connectionAttempt());
    EXPECT_FALSE(model->api().token());
    // The change callback has to be taken off the preferences too, as they stay in use after the
    // teardown.
    EXPECT_FALSE(preferences->hasOnChange());
    // The call ended with a hang-up to the peer and was forgotten.
    EXPECT_TRUE(calls.session->sent.filter(QStringLiteral("hangup")).size() == 1) << calls.session->sent.join(u',').toStdString();
    EXPECT_FALSE(model->isCallInProgress());
    EXPECT_EQ(notifications->clearAllCalls, 1);
    EXPECT_TRUE(model->establishedSessionInProcess());
}

TEST_F(LogoutTest, DroppingHistoryEndsInOnboarding)
{
    AppModel::LogoutOptions options;
    // This one flag decides the final phase: onboarding when the history is dropped, relogin when
    // it is kept.
    options.preserveHistory = false;
    runTask(model->performLogout(options));
    EXPECT_FALSE(fake->logoutOptions[0].preserveHistory);
    EXPECT_EQ(model->phase(), AppPhase::onboarding());

    // Clearing what is left is allowed now that no identity is loaded.
    runTask(model->clearLocalData());
    EXPECT_EQ(model->phase(), AppPhase::onboarding());
    EXPECT_EQ(fake->eraseCalls, 1);
}

TEST_F(LogoutTest, RefusedLogoutChangesNothing)
{
    runTask(model->startCall(calls.peer));
    // The three refusals run one after another on the same model with the same call, so each round
    // also proves that the round before left everything usable.
    for (const std::exception_ptr& refusal :
         {std::make_exception_ptr(LogoutError::lastDevice()), std::make_exception_ptr(LogoutError::needsNetwork()),
          std::make_exception_ptr(LogoutError::goneUnconfirmed())}) {
        fake->logoutError = refusal;
        EXPECT_THROW(runTask(model->performLogout(AppModel::LogoutOptions{})), LogoutError);
        EXPECT_EQ(model->phase(), AppPhase::ready());
        EXPECT_TRUE(model->identity());
        EXPECT_EQ(model->conversations().size(), 1u);
        EXPECT_TRUE(preferences->hasOnChange());
        EXPECT_TRUE(model->isCallInProgress());
        // The sent list accumulates over the rounds, so a hang-up sent before a refusal was known
        // would show up here and stay.
        EXPECT_TRUE(calls.session->sent.filter(QStringLiteral("hangup")).isEmpty());
    }
}

// The error has the same type as a refusal but the opposite effect: the sign-out did happen, only
// some local data is left. The model is therefore torn down, and the phase text ends with the item
// named in the error.
TEST_F(LogoutTest, IncompleteCleanUpTearsTheModelDownAndFails)
{
    fake->logoutError = std::make_exception_ptr(LogoutError::incomplete({QString::fromUtf8("附件")}));
    EXPECT_THROW(runTask(model->performLogout(AppModel::LogoutOptions{})), LogoutError);
    EXPECT_EQ(model->phase(), AppPhase::failed(QString::fromUtf8("已退出，但这些本机数据未能清除：附件")));
    EXPECT_FALSE(model->identity());
    EXPECT_TRUE(model->conversations().empty());
    EXPECT_FALSE(model->connectionAttempt());
    EXPECT_FALSE(model->api().token());
    EXPECT_FALSE(preferences->hasOnChange());
    // The handles can still be read after the teardown, which is how the test sees that each of
    // these six tasks was cancelled and not merely dropped.
    for (const TaskHandle& pump : {model->eventPump(), model->conversationPump(), model->favoritePump(),
                                   model->contactPump(), model->profileAssetPump(), model->accountSettingsPump()})
        EXPECT_TRUE(pump->isCancelled());
    EXPECT_EQ(notifications->clearAllCalls, 1);
}

TEST_F(LogoutTest, ClearingLocalDataWhileSignedInShowsTheWarning)
{
    // The failure does not come out of the task. It is turned into a banner while the phase stays
    // ready.
    runTask(model->clearLocalData());
    EXPECT_EQ(model->phase(), AppPhase::ready());
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("清除本机记录失败：操作未完成，请重试。"));
}

TEST_F(LogoutTest, RelinkAfterRevocationKeepsHistoryOrStaysRevokedOffline)
{
    model->handleSessionRevoked();
    // Relinking reports a failed logout itself: nothing is thrown, the phase stays revoked and the
    // banner gives the reason, so the user can try again.
    fake->logoutError = std::make_exception_ptr(LogoutError::needsNetwork());
    runTask(model->relinkAfterRevocation());
    EXPECT_EQ(model->phase(), AppPhase::revoked());
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("连不上服务器，请联网后重试"));

    // A null exception pointer takes the scripted error away, so the second attempt goes through
    // from the same revoked state.
    fake->logoutError = nullptr;
    runTask(model->relinkAfterRevocation());
    EXPECT_TRUE(fake->logoutOptions.back().preserveHistory);
    // The device-removed screen has asked already.
    EXPECT_TRUE(fake->logoutOptions.back().confirmGoneDevice);
    EXPECT_EQ(model->phase(), AppPhase::relogin());
}

TEST_F(LogoutTest, TerminationStopsTheEngineAndClosesTheStore)
{
    runTask(model->prepareForTermination());
    EXPECT_EQ(fake->shutdownCalls, 1);
    EXPECT_FALSE(model->store().isOpen());
    EXPECT_FALSE(preferences->hasOnChange());
}

// Quitting, or signing out when the parameter says so, during a call.
class LeavingDuringACallTest : public LogoutTest, public ::testing::WithParamInterface<bool> {
protected:
    // The task starts running as soon as it is called and goes on to its first suspension, so a
    // test must set its holds before calling this.
    QCoro::Task<void> leave()
    {
        if (GetParam())
            co_await model->performLogout(AppModel::LogoutOptions{});
        else
            co_await model->prepareForTermination();
    }
    // Each way out leaves a different trace in the fake: signing out clears its identity, quitting
    // counts a shutdown.
    bool engineLetGo() const { return GetParam() ? !fake->identity : fake->shutdownCalls > 0; }
};

TEST_P(LeavingDuringACallTest, HangsUpBeforeTheEngineGoes)
{
    runTask(model->startCall(calls.peer));
    ASSERT_TRUE(model->isCallInProgress());
    // Holds back the answer, not the request: the hang-up is already listed as sent while the
    // model still waits for its reply.
    calls.session->holds[QStringLiteral("hangup")] = Hold{};
    QCoro::Task<void> leaving = leave();
    settle();
    EXPECT_EQ(calls.session->sent.filter(QStringLiteral("hangup")).size(), 1) << calls.session->sent.join(u',').toStdString();
    EXPECT_FALSE(engineLetGo()) << "the engine went before the hang-up went out";
    calls.session->holds[QStringLiteral("hangup")].release();
    runTask(std::move(leaving));
    EXPECT_TRUE(engineLetGo());
    // Still one after the leave has finished, so the rest of the teardown must not hang up a
    // second time.
    EXPECT_EQ(calls.session->sent.filter(QStringLiteral("hangup")).size(), 1);
    if (GetParam()) {
        EXPECT_FALSE(model->isCallInProgress());
        EXPECT_EQ(model->phase(), AppPhase::relogin());
    } else {
        // Quitting keeps the ended call on the model, while signing out forgets it. The assertion
        // guards the dereference on the next line.
        ASSERT_TRUE(model->calls().current());
        EXPECT_EQ(model->calls().current()->phase, CallPhase::ended(CallEndReason::cancelled));
    }
}

TEST_P(LeavingDuringACallTest, AHangUpThatGetsNoAnswerHoldsItOnlyAMoment)
{
    runTask(model->startCall(calls.peer));
    calls.session->holds[QStringLiteral("hangup")] = Hold{};
    QCoro::Task<void> leaving = leave();
    // Nothing releases the hold here, so the model has to give up waiting by itself. The explicit
    // limit of 10000 leaves it room for that.
    EXPECT_TRUE(waitUntil([&] { return engineLetGo(); }, 10000));
    EXPECT_EQ(calls.session->sent.filter(QStringLiteral("hangup")).size(), 1);
    runTask(std::move(leaving));
    // Covers both ways out: no call at all after signing out, or one that is no longer live after
    // quitting.
    EXPECT_FALSE(model->calls().current() && model->calls().current()->phase.isLive());
    calls.session->holds[QStringLiteral("hangup")].release();
}

TEST_P(LeavingDuringACallTest, TheEngineGoesOnlyOnceTheServerTookTheHangUp)
{
    runTask(model->startCall(calls.peer));
    // Here the session answers the hang-up at once, and the hold is on the engine's wait for
    // acceptance instead. A written hang-up is not enough to let the engine go.
    fake->acceptanceHold = std::make_shared<Wakeup>();
    QCoro::Task<void> leaving = leave();
    settle();
    EXPECT_EQ(calls.session->sent.filter(QStringLiteral("hangup")).size(), 1);
    EXPECT_EQ(fake->acceptanceWaits, 1);
    EXPECT_FALSE(engineLetGo()) << "the engine went while the hang-up was only written";
    fake->acceptanceHold->wakeAll();
    runTask(std::move(leaving));
    EXPECT_TRUE(engineLetGo());
    EXPECT_EQ(fake->acceptanceWaits, 1);
}

// Bool() yields false for quitting and true for signing out, so the three tests above run six
// times in all.
INSTANTIATE_TEST_SUITE_P(QuitOrSignOut, LeavingDuringACallTest, ::testing::Bool());

// A stored identity together with the signedOut flag stands for a sign-out that was asked for but
// not finished. The model is made but not started, so a test can script the logout error first.
class PendingSignOutTest : public ModelFixture {
protected:
    void SetUp() override
    {
        storedIdentity = LocalIdentity::generate(QStringLiteral("ann"));
        ModelPreferences values;
        values.signedOut = true;
        preferences->setValues(values);
        makeModel();
    }
};

TEST_F(PendingSignOutTest, CompletesAtStart)
{
    runTask(model->start());
    EXPECT_EQ(model->phase(), AppPhase::relogin());
    // The pending sign-out comes before any connection: no login may be tried with the identity
    // that is about to go.
    EXPECT_EQ(fake->loginCalls, 0);
}

TEST_F(PendingSignOutTest, LastDeviceClearsTheFlagAndActivates)
{
    fake->logoutError = std::make_exception_ptr(LogoutError::lastDevice());
    runTask(model->start());
    EXPECT_EQ(model->phase(), AppPhase::ready());
    // The refused sign-out is given up for good. With the flag still set, the next start would
    // attempt it again.
    EXPECT_FALSE(preferences->values().signedOut);
}

// Nobody is there to ask at start: the keys stay, and the connection tells a removed device so.
TEST_F(PendingSignOutTest, ADeviceOnlyTheServerCallsGoneKeepsItsKeysAndActivates)
{
    fake->logoutError = std::make_exception_ptr(LogoutError::goneUnconfirmed());
    runTask(model->start());
    ASSERT_EQ(fake->logoutOptions.size(), 1u);
    EXPECT_FALSE(fake->logoutOptions.front().confirmGoneDevice);
    EXPECT_EQ(model->phase(), AppPhase::ready());
    EXPECT_FALSE(preferences->values().signedOut);
}

TEST_F(PendingSignOutTest, IncompleteCleanUpIsTheFailedPhaseAndNeverActivates)
{
    fake->logoutError = std::make_exception_ptr(LogoutError::incomplete({QString::fromUtf8("钥匙串")}));
    runTask(model->start());
    EXPECT_EQ(model->phase(), AppPhase::failed(QString::fromUtf8("已退出，但这些本机数据未能清除：钥匙串")));
    // Unlike after a refusal, the flag stays, so a later start goes through the sign-out again
    // instead of activating.
    EXPECT_TRUE(preferences->values().signedOut);
    EXPECT_FALSE(model->identity());
    EXPECT_FALSE(model->connectionAttempt());
    EXPECT_EQ(fake->loginCalls, 0);
}

// The same error leaves a running model ready and a revoked one revoked. At start there is no
// earlier state to fall back to, so it becomes the failed phase.
TEST_F(PendingSignOutTest, OfflineIsTheFailedPhase)
{
    fake->logoutError = std::make_exception_ptr(LogoutError::needsNetwork());
    runTask(model->start());
    EXPECT_EQ(model->phase(), AppPhase::failed(QString::fromUtf8("连不上服务器，无法安全退出，请联网后重试")));
}

// Both flags are needed for a locked start: the requirement itself, and unlockChecked, which
// records that an unlock has worked on this device. start() then stops at the locked phase.
class LockTest : public ModelFixture {
protected:
    void SetUp() override
    {
        storedIdentity = LocalIdentity::generate(QStringLiteral("ann"));
        ModelPreferences values;
        values.requireLocalAuthentication = true;
        values.unlockChecked = true;
        preferences->setValues(values);
        makeModel();
        runTask(model->start());
    }
};

// A lock that nobody opened on this device yet (the login password may never open it) does not
// reach the start: the chats show with the reason, and the lock is not kept for the next start.
class LockAtStartTest : public ModelFixture {};

TEST_F(LockAtStartTest, ALockNeverOpenedHereDoesNotLockTheStart)
{
    struct Case {
        const char* name;
        bool locked;
        bool required;
    };
    storedIdentity = LocalIdentity::generate(QStringLiteral("ann"));
    for (const Case& c : {Case{"locked by the key", true, false}, Case{"required at start", false, true}}) {
        SCOPED_TRACE(c.name);
        // Made afresh in each round with unlockChecked left unset, which is the condition under
        // test. The two cases differ only in what asked for the lock.
        ModelPreferences values;
        values.locked = c.locked;
        values.requireLocalAuthentication = c.required;
        preferences->setValues(values);
        makeModel();
        runTask(model->start());
        EXPECT_EQ(model->phase(), AppPhase::ready());
        ASSERT_TRUE(model->banner());
        EXPECT_EQ(model->banner()->text,
                  QStringLiteral("未锁定：还没有在本机用系统登录密码解锁过。只有能用系统登录密码解锁时才会锁定。"));
        EXPECT_FALSE(preferences->values().locked);
        // No reason was recorded, so the user was never prompted.
        EXPECT_TRUE(authenticator->reasons.isEmpty());
        // The model is shut down before it is dropped, and the next round builds a new one on the
        // same fixture.
        runTask(model->prepareForTermination());
        model.reset();
    }
}

TEST_F(LockTest, RequiredAuthenticationStartsLockedAndUnlockActivates)
{
    EXPECT_EQ(model->phase(), AppPhase::locked());
    EXPECT_EQ(fake->loginCalls, 0);
    // A refusal carries a text, which the banner shows after its own prefix, and the phase stays
    // locked.
    authenticator->refusal = QString::fromUtf8("已取消");
    runTask(model->unlockWithDeviceAuthentication());
    EXPECT_EQ(model->phase(), AppPhase::locked());
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("未解锁：已取消"));

    authenticator->refusal.reset();
    runTask(model->unlockWithDeviceAuthentication());
    EXPECT_EQ(model->phase(), AppPhase::ready());
    EXPECT_FALSE(model->banner());
    EXPECT_EQ(authenticator->reasons.last(), QString::fromUtf8("解锁 Tessarin 并查看聊天记录。"));
    // The login runs on after the unlock has returned, so the attempt must end before the logins
    // are counted.
    ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
    EXPECT_EQ(fake->loginCalls, 1);
}

TEST_F(LockTest, LockingKeepsTheSessionAndUnlockWithATokenOnlyShowsIt)
{
    runTask(model->unlockWithDeviceAuthentication());
    ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
    // With a token the session counts as live, so the second unlock only shows it again and the
    // login count stays at 1.
    model->api().setToken(QStringLiteral("token"));
    // An open conversation and an open media view are set up because locking must close both, or
    // content would stay on show.
    model->setVisibleConversation(ConversationID::random());
    model->moments().setMomentMediaPresentation(MomentMediaPresentation{});
    model->lock();
    EXPECT_EQ(model->phase(), AppPhase::locked());
    EXPECT_TRUE(preferences->values().locked);
    EXPECT_FALSE(model->visibleConversation());
    EXPECT_FALSE(model->moments().momentMediaPresentation());
    runTask(model->unlockWithDeviceAuthentication());
    EXPECT_EQ(model->phase(), AppPhase::ready());
    EXPECT_FALSE(preferences->values().locked);
    EXPECT_EQ(fake->loginCalls, 1);

    // A negative answer without a refusal text keeps the lock silently: there is no reason to
    // show, so no banner.
    authenticator->answer = false;
    model->lock();
    runTask(model->unlockWithDeviceAuthentication());
    EXPECT_EQ(model->phase(), AppPhase::locked());
    EXPECT_FALSE(model->banner());
}

TEST_F(LockTest, AnAnswerThatComesAfterTheDeviceWasSignedOutChangesNothing)
{
    const struct {
        const char* name;
        std::optional<QString> refusal;
    } cases[] = {{"accepted", std::nullopt}, {"refused", QString::fromUtf8("密码不正确")}};
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.name);
        // The first round uses the model from SetUp. That round drops it at its end, so the second
        // has to build and start its own.
        if (!model) {
            makeModel();
            runTask(model->start());
        }
        ASSERT_EQ(model->phase(), AppPhase::locked());
        authenticator->refusal = answer.refusal;
        // Runs while the prompt is open, so the revocation comes before the answer. Neither an
        // acceptance nor a refusal text may then change the phase or raise a banner.
        authenticator->whilePrompting = [&] { model->handleSessionRevoked(); };
        runTask(model->unlockWithDeviceAuthentication());
        EXPECT_EQ(model->phase(), AppPhase::revoked());
        // The prompt is withdrawn, not left open over the removal notice.
        EXPECT_TRUE(authenticator->lastStop.stop_requested());
        EXPECT_FALSE(model->banner());
        EXPECT_EQ(fake->loginCalls, 0);
        runTask(model->prepareForTermination());
        model.reset();
    }
}

} // namespace
} // namespace tessarin::test
