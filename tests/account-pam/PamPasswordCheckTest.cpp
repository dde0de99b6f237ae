// Runs under pam_wrapper: service "tessarin-test" is pam_matrix over a password file the test writes.
#include "Tessarin/Account/LoginPasswordAuthenticator.h"
#include "Tessarin/App/CoreDumps.h"
#include "Tessarin/Platform/Auth/PamPasswordCheck.h"
#include "Tessarin/Model/LockArming.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <vector>

namespace tessarin::test {
namespace {

void writePasswords(const TempFolder& folder, const QString& lines)
{
    QFile passdb(folder.path() + QStringLiteral("/passdb"));
    ASSERT_TRUE(passdb.open(QIODevice::WriteOnly | QIODevice::Truncate));
    passdb.write(lines.toUtf8());
    passdb.close();
    qputenv("PAM_MATRIX_PASSWD", passdb.fileName().toLocal8Bit());
}

// The password files of the arming tables: what the service holds, what is typed, whether it unlocks.
struct PasswordCase {
    const char* name;
    QString passwords;
    QByteArray typed;
    bool unlocks;
};

std::vector<PasswordCase> passwordCases(const QString& user)
{
    return {
        {"a password", user + QStringLiteral(":s3cret 密码:tessarin-test\n"), "s3cret 密码", true},
        {"no password for this account", QStringLiteral("someone:else:tessarin-test\n"), "", false},
        {"a password of another service", user + QStringLiteral(":s3cret:other-service\n"), "s3cret", false},
    };
}

LoginPasswordAuthenticator authenticatorAnswering(std::optional<QByteArray> answer)
{
    return LoginPasswordAuthenticator(QStringLiteral("tessarin-test"),
                                      [answer](QString, std::stop_token) -> QCoro::Task<std::optional<QByteArray>> { co_return answer; });
}

class PamPasswordCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PAM_WRAPPER"))
            GTEST_SKIP() << "needs pam_wrapper preloaded (run through ctest)";
        user = PamPasswordCheck::currentUser();
        ASSERT_FALSE(user.isEmpty());
        writePasswords(folder, user + QStringLiteral(":s3cret 密码:tessarin-test\nlocked:whatever:other-service\n"));
    }

    QString failureOf(LoginPasswordAuthenticator& authenticator)
    {
        try {
            runTask(authenticator.authenticate(QStringLiteral("解锁 Tessarin 并查看聊天记录。"), {}));
        } catch (const DeviceAuthenticator::AuthenticationError& error) {
            return error.description();
        }
        return {};
    }

    TempFolder folder;
    QString user;
};

TEST_F(PamPasswordCheckTest, ChecksPasswordThroughService)
{
    using Outcome = PamPasswordCheck::Outcome;
    EXPECT_EQ(PamPasswordCheck::check(QStringLiteral("tessarin-test"), user, QByteArray("s3cret 密码")), Outcome::accepted);
    EXPECT_EQ(PamPasswordCheck::check(QStringLiteral("tessarin-test"), user, QByteArray("wrong")), Outcome::wrongPassword);
    EXPECT_EQ(PamPasswordCheck::check(QStringLiteral("tessarin-test"), user, QByteArray()), Outcome::wrongPassword);
    EXPECT_NE(PamPasswordCheck::check(QStringLiteral("tessarin-test"), QStringLiteral("locked"), QByteArray("whatever")),
              Outcome::accepted);
    EXPECT_NE(PamPasswordCheck::check(QStringLiteral("no-such-service"), user, QByteArray("s3cret 密码")), Outcome::accepted);
}

TEST_F(PamPasswordCheckTest, AuthenticatorUnlocksOrGivesItsTexts)
{
    auto right = authenticatorAnswering(QByteArray("s3cret 密码"));
    EXPECT_TRUE(runTask(right.authenticate(QStringLiteral("r"), {})));
    auto wrong = authenticatorAnswering(QByteArray("nope"));
    EXPECT_EQ(failureOf(wrong), QStringLiteral("密码不正确"));
    auto cancelled = authenticatorAnswering(std::nullopt);
    EXPECT_EQ(failureOf(cancelled), QStringLiteral("已取消"));
}

// The lock key arms only once the password that unlocks was accepted: an account PAM cannot
// authenticate (no password of its own, or none this service accepts) is never locked out.
TEST_F(PamPasswordCheckTest, LocksOnlyAnAccountThatCanUnlock)
{
    const std::vector<PasswordCase> cases = passwordCases(user);
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.name);
        writePasswords(folder, c.passwords);
        LockArming arming(std::make_shared<LoginPasswordAuthenticator>(authenticatorAnswering(c.typed)));
        const std::optional<QString> refusal = runTask(arming.confirmUnlockPossible());
        EXPECT_EQ(!refusal, c.unlocks) << refusal.value_or(QString()).toStdString();
        if (!c.unlocks) {
            EXPECT_TRUE(refusal->endsWith(QStringLiteral("只有能用系统登录密码解锁时才会锁定。")));
            continue;
        }
        // The unlock the model asks for takes the same password.
        EXPECT_TRUE(runTask(arming.authenticator()->authenticate(QStringLiteral("r"), {})));
        EXPECT_TRUE(arming.unlockProven());
    }
}

class PamLockAcrossStartsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PAM_WRAPPER"))
            GTEST_SKIP() << "needs pam_wrapper preloaded (run through ctest)";
        storedIdentity = LocalIdentity::generate(QStringLiteral("ann"));
    }

    // A start of the application: its model, unlocking through the lock key's arming.
    void start(const std::shared_ptr<LockArming>& arming)
    {
        if (model)
            runTask(model->prepareForTermination());
        model.reset();
        loginCheck = arming->authenticator();
        makeModel();
        runTask(model->start());
    }

    TempFolder passwords;
};

// A lock reaches the next start only where the login password unlocked here: an account with a
// password starts locked and unlocks; one without is never locked, by the key, by the setting
// "登录时验证本机身份" turned on, or at the next start.
TEST_F(PamLockAcrossStartsTest, OnlyAnAccountThatCanUnlockStartsLocked)
{
    const std::vector<PasswordCase> cases = passwordCases(PamPasswordCheck::currentUser());
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.name);
        writePasswords(passwords, c.passwords);
        ModelPreferences values;
        values.requireLocalAuthentication = true; // turned on, never unlocked here
        preferences->setValues(values);
        const auto arming = std::make_shared<LockArming>(
            std::make_shared<LoginPasswordAuthenticator>(authenticatorAnswering(c.typed)),
            [this] { preferences->setUnlockChecked(true); });
        start(arming);
        ASSERT_EQ(model->phase(), AppPhase::ready());
        ASSERT_TRUE(model->banner());
        EXPECT_TRUE(model->banner()->text.startsWith(QStringLiteral("未锁定：")));

        runTask(arming->requestLock(model.get()));
        EXPECT_EQ(model->phase(), c.unlocks ? AppPhase::locked() : AppPhase::ready());
        for (int restart = 0; restart < 2; ++restart) {
            start(std::make_shared<LockArming>(
                std::make_shared<LoginPasswordAuthenticator>(authenticatorAnswering(c.typed))));
            ASSERT_EQ(model->phase(), c.unlocks ? AppPhase::locked() : AppPhase::ready());
            if (!c.unlocks)
                continue;
            runTask(model->unlockWithDeviceAuthentication());
            EXPECT_EQ(model->phase(), AppPhase::ready());
            ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
        }
        runTask(model->prepareForTermination());
        model.reset();
    }
}

// The application turns core dumps off before anything else; unlocking must still work then.
// Last in the file: the whole process stays undumpable afterwards.
TEST_F(PamPasswordCheckTest, ChecksPasswordWithCoreDumpsOff)
{
    ASSERT_TRUE(disableCoreDumps());
    using Outcome = PamPasswordCheck::Outcome;
    EXPECT_EQ(PamPasswordCheck::check(QStringLiteral("tessarin-test"), user, QByteArray("s3cret 密码")), Outcome::accepted);
    EXPECT_EQ(PamPasswordCheck::check(QStringLiteral("tessarin-test"), user, QByteArray("wrong")), Outcome::wrongPassword);
}

} // namespace
} // namespace tessarin::test
