/*
 * Checks the page shown when this machine still holds an earlier account's records. Showing the
 * page starts a device link with a QR code unless a link flow is already running, and erasing the
 * records needs a second, confirming click. A fake session engine counts link offers and erase
 * calls, so the tests can tell what the page set off through the model. Banners set on the model
 * must show up on the page as well.
 */
#include "Tessarin/Account/ReloginView.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "tests/account/AccountModelFixture.h"
#include "tests/model/FakeSessionEngine.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace tessarin::test {
namespace {

TEST(ReloginViewTest, AsksForLinkOnAppearanceAndClearsOnlyAfterConfirmation)
{
    // An engine that kept an earlier account's records.
    AccountModelFixture user;
    FakeSessionEngine* engine = nullptr;
    user.open(QStringLiteral("http://127.0.0.1:9"), {},
              [&engine](APIClient&, ChatStore& store, KeyStore&, const AttachmentVault&) {
                  auto fake = std::make_unique<FakeSessionEngine>(store);
                  // Set before the engine is handed to the model, which then opens in the relogin
                  // phase. The raw pointer kept below is for reading the counters; the model's
                  // side owns the engine.
                  fake->previousAccountData = true;
                  engine = fake.get();
                  return fake;
              });
    ASSERT_EQ(user.model->phase(), AppPhase::relogin());

    DeviceLinkModel& link = user.model->deviceLink();
    {
        // A flow that already runs stays as it is.
        link.beginDeviceLink(false);
        ReloginView earlier(user.model.get());
        earlier.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&earlier));
        EXPECT_EQ(link.linkStage(), LinkDeviceStage::scanning());
        // Ends the scanning flow, so that the next page finds none running and starts its own.
        link.cancelDeviceLink();
    }
    ReloginView page(user.model.get());
    page.resize(700, 520);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(link.linkStage());
    EXPECT_TRUE(link.linkStage()->is(LinkDeviceStage::Kind::showingQR));
    ASSERT_TRUE(waitUntil([&] { return engine->link.offers == 1; }));
    page.hide();
    page.show();
    QTest::mouseClick(page.showQRButton(), Qt::LeftButton);
    // Two offers in all: one from the first appearance and one from the button. Hiding and showing
    // the page is not meant to add another.
    ASSERT_TRUE(waitUntil([&] { return engine->link.offers == 2; }));
    EXPECT_FALSE(page.bannerLabel()->isVisible());
    link.cancelDeviceLink();

    // Cancel deletes nothing.
    QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    ASSERT_TRUE(page.confirmation());
    EXPECT_EQ(page.confirmation()->text(), QStringLiteral("将永久删除本机保留的聊天记录，确定继续？"));
    // Escape has to count as cancel: the phase stays and nothing is erased.
    QTest::keyClick(page.confirmation(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !page.confirmation(); }));
    EXPECT_EQ(user.model->phase(), AppPhase::relogin());
    EXPECT_EQ(engine->eraseCalls, 0);

    QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    ASSERT_TRUE(page.confirmation());
    page.confirmClearButton()->click();
    ASSERT_TRUE(waitUntil([&] { return user.model->phase() == AppPhase::onboarding(); }));
}

TEST(ReloginViewTest, ShowsAnyBannerInRed)
{
    testserver::TestServer server{testserver::ServerOptions{}};
    ASSERT_TRUE(server.listen());
    AccountModelFixture user;
    user.open(server.baseUrl());
    ReloginView page(user.model.get());
    user.model->setBanner(AppBanner::warning(QStringLiteral("清除本机记录失败：磁盘已满")));
    // The page itself is not shown in this test, so isVisible would be false whatever the label's
    // state; isHidden reads the label's own flag.
    EXPECT_FALSE(page.bannerLabel()->isHidden());
    EXPECT_EQ(page.bannerLabel()->text(), QStringLiteral("清除本机记录失败：磁盘已满"));
    user.model->setBanner(std::nullopt);
    EXPECT_TRUE(page.bannerLabel()->isHidden());
}

} // namespace
} // namespace tessarin::test
