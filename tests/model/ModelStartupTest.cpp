/*
 * Drives the app model from construction through start, registration or restore to teardown over a
 * fake session engine, and checks the phase it reaches and the calls the engine saw. Stored
 * identity, earlier-data flag, preferences and environment are set before makeModel(), while
 * scripted engine errors are set after it and before the call that meets them. runTask() then
 * carries each model task to its end, so results can be read straight after. The parameterised
 * suite at the end keeps such a task unfinished on purpose and stops or destroys the model under
 * it.
 */
#include "tests/model/ModelFixture.h"

#include "TessarinCore/KeyStore/KeyStoreError.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "tests/support/ThreadPoolHold.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <string>

namespace tessarin::test {
namespace {

using StartupTest = ModelFixture;

TEST_F(StartupTest, FreshStartShowsOnboardingWithoutTouchingTheNetwork)
{
    makeModel();
    // Construction alone decides nothing: the phase stays at loading until start() has run.
    EXPECT_EQ(model->phase(), AppPhase::loading());
    runTask(model->start());
    EXPECT_EQ(model->phase(), AppPhase::onboarding());
    EXPECT_EQ(fake->loginCalls, 0);
    EXPECT_FALSE(model->identity());
}

TEST_F(StartupTest, EarlierAccountDataLeadsToRelogin)
{
    // No identity is stored beside this flag, so the model knows of an account but has no keys for
    // it. That must not look like a first run.
    previousAccountData = true;
    makeModel();
    runTask(model->start());
    EXPECT_EQ(model->phase(), AppPhase::relogin());
}

TEST_F(StartupTest, RegistrationActivatesTheSessionAndConnects)
{
    // Set before the model exists, so the engine checks below show that saved preferences reach a
    // new session without being set again.
    preferences->setValues([] {
        ModelPreferences p;
        p.downloadLimitMB = 5;
        p.sendOriginalImages = true;
        return p;
    }());
    makeModel();
    runTask(model->start());
    registerReady();
    EXPECT_EQ(fake->registered, QStringList{QStringLiteral("invite/ann")});
    EXPECT_TRUE(model->identity());
    EXPECT_FALSE(model->restoredSessionOnLaunch());
    EXPECT_TRUE(model->establishedSessionInProcess());
    EXPECT_EQ(fake->loginCalls, 1);
    EXPECT_EQ(fake->connectCalls, 1);
    // The limit is stored in decimal megabytes and handed over in bytes: 5 becomes 5 × 1,000,000,
    // not 5 × 1,048,576.
    EXPECT_EQ(fake->downloads, (FakeSessionEngine::Downloads{true, 5'000'000, true}));
    EXPECT_EQ(fake->sendsOriginalImages, true);
    EXPECT_TRUE(model->eventPump());
    EXPECT_TRUE(model->conversationPump());
    // The fake accepts the connect call but no connected event is sent, so the state rests at
    // connecting.
    EXPECT_EQ(model->connection(), ChatConnectionState::connecting());
}

TEST_F(StartupTest, RefusedRegistrationStaysInOnboardingWithTheServerText)
{
    makeModel();
    runTask(model->start());
    // Set after start(), so only the registration meets it. The banner must show the message, not
    // the code "invite_invalid".
    fake->registerError = std::make_exception_ptr(
        APIClient::APIError::http(403, QStringLiteral("invite_invalid"), QString::fromUtf8("邀请码无效")));
    runTask(model->registerAccount(QStringLiteral("bad"), QStringLiteral("ann")));
    EXPECT_EQ(model->phase(), AppPhase::onboarding());
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->kind, AppBanner::Kind::danger);
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("邀请码无效"));
    EXPECT_FALSE(model->establishedSessionInProcess());
}

TEST_F(StartupTest, RestartRestoresTheStoredAccountWithoutRegistering)
{
    storedIdentity = LocalIdentity::generate(QStringLiteral("ann"));
    makeModel();
    runTask(model->start());
    EXPECT_EQ(model->phase(), AppPhase::ready());
    // An empty list proves the ready phase came from the stored identity and not from a new
    // registration.
    EXPECT_TRUE(fake->registered.isEmpty());
    EXPECT_TRUE(model->restoredSessionOnLaunch());
    EXPECT_EQ(model->identity()->userID, storedIdentity->userID);
}

TEST_F(StartupTest, KeychainRefusalAtRestoreIsTheFailedPhaseWithItsText)
{
    makeModel();
    fake->restoreError = std::make_exception_ptr(KeyStoreError::status(-25293, QStringLiteral("adk")));
    runTask(model->start());
    EXPECT_EQ(model->phase().kind, AppPhase::Kind::failed);
    // The text travels inside the phase itself, not in a banner as with a refused registration.
    EXPECT_EQ(model->phase().message,
              QString::fromUtf8("无法读取钥匙串中的账号密钥。账号与聊天记录仍在本机，请点「重试」，"
                                "并在系统弹窗中输入系统登录密码后选择「始终允许」。"));
}

TEST_F(StartupTest, UnusableDataFolderFailsConstructionWithTheVaultError)
{
    // A file where the data folder should be: no folder can be made there, even as root.
    QFile blocker(folder.filePath(QStringLiteral("Tessarin")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain try block is used because the error's description is checked as well as its type.
    try {
        makeModel();
        ADD_FAILURE() << "construction succeeded";
    } catch (const AttachmentVault::VaultError& error) {
        EXPECT_FALSE(error.description().isEmpty());
    }
    EXPECT_FALSE(model);
}

TEST_F(StartupTest, InstanceNameSeparatesFolderAndKeychainAndMayNotLeaveTheFolder)
{
    // The spaces are deliberate: the name is taken as it stands, untrimmed, and with a dot in
    // front becomes the suffix of both the folder and the keychain service.
    qputenv("TESSARIN_INSTANCE", " work ");
    makeModel();
    EXPECT_EQ(AppModel::instanceSuffix(), QStringLiteral(". work "));
    EXPECT_EQ(model->dataDirectory(), QDir(folder.path()).filePath(QStringLiteral("Tessarin. work ")));
    EXPECT_EQ(model->keychainService(), QStringLiteral("com.vemlo.tessarin.keys. work "));
    // The first model is wound down and destroyed before another is built on the same fixture.
    runTask(model->prepareForTermination());
    model.reset();

    qputenv("TESSARIN_INSTANCE", "");
    makeModel();
    EXPECT_EQ(model->dataDirectory(), QDir(folder.path()).filePath(QStringLiteral("Tessarin")));
    EXPECT_EQ(model->keychainService(), QStringLiteral("com.vemlo.tessarin.keys"));
    runTask(model->prepareForTermination());
    model.reset();

    qputenv("TESSARIN_INSTANCE", "../escape");
    // The refusal is a throw during construction, so there is no model to wind down afterwards.
    EXPECT_THROW(makeModel(), AppModel::InstanceNameError);
    // The environment belongs to the whole process, so a value left behind would reach later
    // tests.
    qunsetenv("TESSARIN_INSTANCE");
}

// The user quits, or the window goes, while a start-up or a registration waits for the store.
struct StartupInterruption {
    // Also becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    bool registering; // a registration from the first-run page; else the start of a stored account
    bool terminating; // the model is terminated before it goes; else it is only destroyed
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
void PrintTo(const StartupInterruption& interruption, std::ostream* out) { *out << interruption.name; }

class InterruptedStartupTest : public StartupTest, public ::testing::WithParamInterface<StartupInterruption> {};

TEST_P(InterruptedStartupTest, TakesNoFurtherStepOnceTheModelStopsOrGoes)
{
    const StartupInterruption interruption = GetParam();
    // The identity must be in place before makeModel() for start() to find an account. A
    // registration instead needs a finished start() first, to reach onboarding.
    if (!interruption.registering)
        storedIdentity = LocalIdentity::generate(QStringLiteral("ann"));
    makeModel();
    if (interruption.registering)
        runTask(model->start());
    // Loading for a stored account, onboarding for a registration. A terminated model must still
    // show this phase at the end.
    const AppPhase before = model->phase();
    // Once the contacts are read the pool is held, so the store step after them is still waiting
    // when the model stops.
    std::optional<ThreadPoolHold> hold;
    // The handler runs inside the signal, so the pool is held before the model's code goes on to
    // its next step. The check keeps a repeated signal from taking a second hold, even after
    // release(), since the optional stays filled.
    QObject::connect(model.get(), &AppModel::contactsChanged, model.get(), [&hold] {
        if (!hold)
            hold.emplace();
    });
    // A QCoro task starts running when it is called and stops at its first wait. It is kept here
    // so the test can act in between.
    QCoro::Task<void> starting = interruption.registering
        ? model->registerAccount(QStringLiteral("invite"), QStringLiteral("ann"))
        : model->start();
    ASSERT_TRUE(waitUntil([&] { return hold.has_value(); }));
    hold->release();
    if (interruption.terminating) {
        runTask(model->prepareForTermination());
        // The task is finished while the model still exists, so the checks below see whatever a
        // late step might have changed.
        runTask(std::move(starting));
        EXPECT_EQ(model->phase(), before);
        EXPECT_FALSE(model->eventPump());
        EXPECT_FALSE(model->conversationPump());
        EXPECT_FALSE(model->connectionAttempt());
        EXPECT_EQ(fake->loginCalls, 0);
        model.reset();
        return;
    }
    model.reset();
    // The waiting step resumes with the model gone: it must end there.
    runTask(std::move(starting));
}

// The two flags are registering, then terminating; the four rows cover each combination.
INSTANTIATE_TEST_SUITE_P(
    Interruptions, InterruptedStartupTest,
    ::testing::Values(StartupInterruption{"StartThenDestroyed", false, false},
                      StartupInterruption{"StartThenTerminated", false, true},
                      StartupInterruption{"RegistrationThenDestroyed", true, false},
                      StartupInterruption{"RegistrationThenTerminated", true, true}),
    [](const ::testing::TestParamInfo<StartupInterruption>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessarin::test
