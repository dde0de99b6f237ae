/*
 * Drives the sign-up page with key and mouse events against a test server set up with a single
 * invite code. The fixture holds the server, the account model and the page, and each test opens
 * the page before it types. Input goes from the fields to the model, and the outcome comes back as
 * the model's phase and banner, which the page reflects. Registration runs asynchronously, so
 * tests wait for it to end before they read the result.
 */
#include "Tessarin/Account/OnboardingView.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "tests/account/AccountModelFixture.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/AppearanceSwitchCases.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace tessarin::test {
namespace {

// Members are destroyed in reverse order: the page first, then the model it points to, then the
// server. Keep that order when adding members.
class OnboardingViewTest : public ::testing::Test {
protected:
    // The server has to listen before openPage() hands its address to the model.
    OnboardingViewTest() : server(serverOptions()) { EXPECT_TRUE(server.listen()); }

    static testserver::ServerOptions serverOptions()
    {
        testserver::ServerOptions options;
        options.inviteCodes = {QStringLiteral("GOOD-CODE")};
        return options;
    }

    void openPage()
    {
        user.open(server.baseUrl());
        ASSERT_EQ(user.model->phase(), AppPhase::onboarding());
        page = std::make_unique<OnboardingView>(user.model.get());
        page->resize(800, 640);
        page->show();
        // Focus and visibility checks need the window on screen, so this waits for it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    // Clearing first makes the field end up with exactly this text. The keys are sent one by one,
    // so the page reacts as it would to a user.
    void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
    }

    testserver::TestServer server;
    AccountModelFixture user;
    std::unique_ptr<OnboardingView> page;
};

TEST_F(OnboardingViewTest, OpensEmptyWithFocusOnUserNameAndButtonDisabled)
{
    openPage();
    EXPECT_EQ(page->usernameField()->placeholderText(), QStringLiteral("2-32 个字符，限字母数字与下划线"));
    EXPECT_EQ(page->inviteField()->placeholderText(), QStringLiteral("XXXXX-XXXXX-XXXXX-XXXXX"));
    EXPECT_EQ(page->registerButton()->text(), QStringLiteral("注册并登录"));
    EXPECT_EQ(page->scanLoginButton()->text(), QStringLiteral("已有账号？用已登录的设备扫码登录"));
    EXPECT_EQ(page->usernameField()->accessibleName(), QStringLiteral("用户名"));
    EXPECT_EQ(page->inviteField()->accessibleName(), QStringLiteral("邀请码"));
    EXPECT_TRUE(page->usernameField()->hasFocus());
    EXPECT_FALSE(page->registerButton()->isEnabled());
    EXPECT_FALSE(page->bannerLabel()->isVisible());
    EXPECT_FALSE(page->isWorking());

    // Trimmed, this name has one character and stays under the minimum of two, so even a filled
    // invite leaves the button disabled. The name typed next trims to two and enables it.
    type(page->usernameField(), QStringLiteral(" a "));
    type(page->inviteField(), QStringLiteral("GOOD-CODE"));
    EXPECT_FALSE(page->registerButton()->isEnabled());
    type(page->usernameField(), QStringLiteral(" ab "));
    EXPECT_TRUE(page->registerButton()->isEnabled());
}

// Disabled, the register button is a grey one in both appearances: in dark its paler green read as
// a button to press. Enabled, it is filled with the green.
TEST_F(OnboardingViewTest, TheDisabledRegisterButtonIsGreyInBothAppearances)
{
    const AppearanceRestore restore;
    openPage();
    // Reads the fill at half the button's width and 4 logical pixels below its top, away from the
    // label in the middle. The pixel ratio converts to image pixels: at a ratio of 2 the row is 8.
    // Pending events run first so that a style change is drawn.
    const auto fill = [&] {
        QCoreApplication::processEvents();
        QPushButton* button = page->registerButton();
        const QImage drawn = button->grab().toImage();
        return drawn.pixelColor(drawn.width() / 2, int(4 * drawn.devicePixelRatio()));
    };
    // Grey means that the channels lie close together: the largest minus the smallest may be at
    // most 8. For example, (200, 204, 206) passes with 6, and (150, 200, 160) fails with 50.
    const auto expectGrey = [](const QColor& c) {
        EXPECT_LE(std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}), 8)
            << c.name().toStdString();
    };
    for (const AppearanceSwitchCase& c : appearanceSwitchCases) {
        SCOPED_TRACE(c.name);
        // The page is built in one appearance and read in the other case value's appearance, so a
        // colour fixed at construction would be caught.
        switchAppearance(c.madeIn);
        page = std::make_unique<OnboardingView>(user.model.get());
        page->resize(800, 640);
        page->show();
        switchAppearance(c.shownIn);
        ASSERT_FALSE(page->registerButton()->isEnabled());
        expectGrey(fill());
    }
    type(page->usernameField(), QStringLiteral("ab"));
    type(page->inviteField(), QStringLiteral("GOOD-CODE"));
    ASSERT_TRUE(page->registerButton()->isEnabled());
    const QColor enabled = fill();
    // Green must exceed red by more than 100, which no colour that passes the grey check can do.
    EXPECT_GT(enabled.green() - enabled.red(), 100) << enabled.name().toStdString();
}

TEST_F(OnboardingViewTest, ReturnInUserNameMovesFocusAndReturnInInviteRegistersToReady)
{
    openPage();
    type(page->inviteField(), QStringLiteral(" GOOD-CODE "));
    type(page->usernameField(), QStringLiteral("  ann_1  "));
    // Return in the name field only moves on to the invite, even though both fields are filled and
    // could be submitted.
    QTest::keyClick(page->usernameField(), Qt::Key_Return);
    EXPECT_FALSE(page->isWorking());
    EXPECT_TRUE(page->inviteField()->hasFocus());

    QTest::keyClick(page->inviteField(), Qt::Key_Return);
    // Read straight after the key press, so the busy state must be set before control goes back to
    // the event loop.
    ASSERT_TRUE(page->isWorking());
    EXPECT_FALSE(page->registerButton()->isEnabled());
    EXPECT_TRUE(page->progress()->isVisible());
    EXPECT_TRUE(page->usernameField()->isEnabled());
    // A second press while one runs starts nothing; the scan-login button still works.
    QTest::keyClick(page->inviteField(), Qt::Key_Return);
    QTest::mouseClick(page->scanLoginButton(), Qt::LeftButton);
    ASSERT_TRUE(user.model->deviceLink().linkStage());
    EXPECT_TRUE(user.model->deviceLink().linkStage()->is(LinkDeviceStage::Kind::showingQR));
    user.model->deviceLink().cancelDeviceLink();

    ASSERT_TRUE(waitUntil([&] { return !page->isWorking(); }));
    ASSERT_EQ(user.model->phase(), AppPhase::ready()) << user.model->banner().value_or(AppBanner{}).text.toStdString();
    // The account gets the trimmed name, without the two spaces typed on either side.
    EXPECT_EQ(user.model->identity()->username, QStringLiteral("ann_1"));
    EXPECT_FALSE(page->progress()->isVisible());
}

TEST_F(OnboardingViewTest, RefusedRegistrationShowsBannerInRedAndAllowsRetry)
{
    openPage();
    type(page->usernameField(), QStringLiteral("bob"));
    type(page->inviteField(), QStringLiteral("WRONG"));
    QTest::mouseClick(page->registerButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page->isWorking(); }));
    EXPECT_EQ(user.model->phase(), AppPhase::onboarding());
    ASSERT_TRUE(user.model->banner().has_value());
    EXPECT_TRUE(page->bannerLabel()->isVisible());
    EXPECT_EQ(page->bannerLabel()->text(), user.model->banner()->text);
    EXPECT_FALSE(page->bannerLabel()->text().isEmpty());
    // The typed name survives a refusal, so only the invite has to be corrected for the retry.
    EXPECT_EQ(page->usernameField()->text(), QStringLiteral("bob"));
    EXPECT_TRUE(page->registerButton()->isEnabled());

    type(page->inviteField(), QStringLiteral("GOOD-CODE"));
    // This is the keypad's Enter, which must submit just as Return does.
    QTest::keyClick(page->inviteField(), Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([&] { return user.model->phase() == AppPhase::ready(); }));
    EXPECT_FALSE(page->bannerLabel()->isVisible());
}

TEST_F(OnboardingViewTest, BannerSetElsewhereIsShownWhateverItsKind)
{
    openPage();
    // The markup shows that the label takes banner text literally: as rich text, the tags would
    // disappear and leave a bold word. The label must also follow setBanner() at once, since no
    // events are processed before the checks.
    user.model->setBanner(AppBanner::warning(QStringLiteral("<b>note</b>")));
    EXPECT_TRUE(page->bannerLabel()->isVisible());
    EXPECT_EQ(page->bannerLabel()->text(), QStringLiteral("<b>note</b>"));
    EXPECT_EQ(page->bannerLabel()->textFormat(), Qt::PlainText);
    user.model->setBanner(std::nullopt);
    EXPECT_FALSE(page->bannerLabel()->isVisible());
}

} // namespace
} // namespace tessarin::test
