/*
 * Takes the lock page through one refused and one confirmed unlock, on a model that registered
 * with a local test server. The fake authenticator suspends each check until the test answers, so
 * the page's busy state can be read in between. The sign-in after registration must finish before
 * the lock, and each answer must follow the click that starts its check, because a signal emitted
 * while nothing waits is lost.
 */
#include "Tessarin/Account/LockedAccountView.h"
#include "Tessarin/Platform/Auth/PamPasswordCheck.h"
#include "tests/account/AccountModelFixture.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace tessarin::test {
namespace {

// Answers each check when the test says so: confirmed, or refused with a description.
class FakeAuthenticator final : public QObject, public DeviceAuthenticator {
    Q_OBJECT
public:
    int calls = 0;
    QString lastReason;

    // Records the call and its reason before suspending, so the test can read both while the
    // answer is still open. The stop token is ignored: the answered() signal is what ends the
    // wait.
    QCoro::Task<bool> authenticate(QString reason, std::stop_token) override
    {
        ++calls;
        lastReason = reason;
        co_await qCoro(this, &FakeAuthenticator::answered);
        // The exchange empties m_refusal, so a later confirm() is not taken for the earlier
        // refusal.
        const std::optional<QString> refusal = std::exchange(m_refusal, std::nullopt);
        if (refusal)
            throw AuthenticationError(*refusal);
        co_return true;
    }
    void confirm() { Q_EMIT answered(); }
    void refuse(QString description)
    {
        // Stored before the signal, because the waiting check may resume inside the emit and read
        // it at once.
        m_refusal = std::move(description);
        Q_EMIT answered();
    }

Q_SIGNALS:
    void answered();

private:
    std::optional<QString> m_refusal;
};

TEST(LockedAccountViewTest, UnlocksOnlyWhenPressedAndShowsRefusal)
{
    testserver::TestServer server{testserver::ServerOptions{}};
    ASSERT_TRUE(server.listen());
    auto authenticator = std::make_shared<FakeAuthenticator>();
    AccountModelFixture user;
    user.open(server.baseUrl(), authenticator);
    runTask(user.model->registerAccount(QStringLiteral("invite"), QStringLiteral("ann")));
    ASSERT_EQ(user.model->phase(), AppPhase::ready());
    // Lock once the sign-in after registration has finished its work.
    ASSERT_TRUE(waitUntil([&] {
        return user.model->connection() == ChatConnectionState::connected() && !user.model->connectionAttempt();
    }));
    user.model->lock();
    ASSERT_EQ(user.model->phase(), AppPhase::locked());

    LockedAccountView page(user.model.get());
    page.resize(700, 500);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Showing the page must not start a check by itself; that takes a press.
    EXPECT_EQ(authenticator->calls, 0);
    EXPECT_EQ(page.unlockButton()->text(), QStringLiteral("解锁"));
    EXPECT_FALSE(page.bannerLabel()->isVisible());
    // What to do when the password does not work, for this very account.
    EXPECT_TRUE(page.helpLabel()->isVisible());
    EXPECT_TRUE(page.helpLabel()->text().startsWith(QStringLiteral("密码不起作用时，请本机管理员为")));
    EXPECT_TRUE(page.helpLabel()->text().contains(PamPasswordCheck::currentUser()));

    QTest::mouseClick(page.unlockButton(), Qt::LeftButton);
    EXPECT_TRUE(page.isUnlocking());
    EXPECT_EQ(page.unlockButton()->text(), QStringLiteral("正在验证…"));
    EXPECT_FALSE(page.unlockButton()->isEnabled());
    // The button is disabled by now, so this press must not start a second check and calls stays
    // at 1.
    QTest::mouseClick(page.unlockButton(), Qt::LeftButton);
    EXPECT_EQ(authenticator->calls, 1);
    EXPECT_EQ(authenticator->lastReason, QStringLiteral("解锁 Tessarin 并查看聊天记录。"));

    authenticator->refuse(QStringLiteral("已取消"));
    ASSERT_TRUE(waitUntil([&] { return !page.isUnlocking(); }));
    // A refusal keeps the account locked. Its description goes behind a fixed prefix into the
    // model's banner, and the page shows the same text.
    EXPECT_EQ(user.model->phase(), AppPhase::locked());
    EXPECT_EQ(page.unlockButton()->text(), QStringLiteral("解锁"));
    ASSERT_TRUE(user.model->banner().has_value());
    EXPECT_EQ(user.model->banner()->text, QStringLiteral("未解锁：已取消"));
    EXPECT_TRUE(page.bannerLabel()->isVisible());
    EXPECT_EQ(page.bannerLabel()->text(), QStringLiteral("未解锁：已取消"));

    QTest::mouseClick(page.unlockButton(), Qt::LeftButton);
    authenticator->confirm();
    ASSERT_TRUE(waitUntil([&] { return !page.isUnlocking(); }));
    EXPECT_EQ(user.model->phase(), AppPhase::ready());
    EXPECT_FALSE(page.bannerLabel()->isVisible());
}

} // namespace
} // namespace tessarin::test

#include "LockedAccountViewTest.moc"
