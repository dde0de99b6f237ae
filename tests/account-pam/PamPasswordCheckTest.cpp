// Runs under pam_wrapper: service "tessarin-test" is pam_matrix over a password file the test writes.
#include "Tessarin/Account/LoginPasswordAuthenticator.h"
#include "Tessarin/App/CoreDumps.h"
#include "Tessarin/Platform/Auth/PamPasswordCheck.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tessarin::test {
namespace {

class PamPasswordCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PAM_WRAPPER"))
            GTEST_SKIP() << "needs pam_wrapper preloaded (run through ctest)";
        user = PamPasswordCheck::currentUser();
        ASSERT_FALSE(user.isEmpty());
        QFile passdb(folder.path() + QStringLiteral("/passdb"));
        ASSERT_TRUE(passdb.open(QIODevice::WriteOnly));
        passdb.write((user + QStringLiteral(":s3cret 密码:tessarin-test\n")).toUtf8());
        passdb.write("locked:whatever:other-service\n");
        passdb.close();
        qputenv("PAM_MATRIX_PASSWD", passdb.fileName().toLocal8Bit());
    }

    LoginPasswordAuthenticator authenticatorAnswering(std::optional<QByteArray> answer)
    {
        return LoginPasswordAuthenticator(QStringLiteral("tessarin-test"),
                                          [answer](QString, std::stop_token) -> QCoro::Task<std::optional<QByteArray>> { co_return answer; });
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
