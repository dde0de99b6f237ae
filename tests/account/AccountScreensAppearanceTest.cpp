/*
 * Checks that account screens left open during an appearance switch end up with the same colours
 * as screens made after it. A table of makers covers onboarding, relogin, lock, password, safety
 * number, profile and device-link screens, built on one registered account.
 * compareSwitchedWithMade hands back a switched and a newly made widget for each, and drawnColours
 * reduces both to lists that must be equal.
 */
#include "Tessarin/Account/LinkDeviceSheet.h"
#include "Tessarin/Account/LockedAccountView.h"
#include "Tessarin/Account/LoginPasswordDialog.h"
#include "Tessarin/Account/OnboardingView.h"
#include "Tessarin/Account/OwnProfileDetailsView.h"
#include "Tessarin/Account/ProfileView.h"
#include "Tessarin/Account/QRScanner.h"
#include "Tessarin/Account/ReloginView.h"
#include "Tessarin/Contacts/SafetyNumberView.h"
#include "tests/account/AccountModelFixture.h"
#include "tests/support/SwitchedScreens.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace tessarin::test {
namespace {

// Start and stop do nothing, so the scanning screen can be built without a real camera and gets no
// frames to change it.
class StillCamera final : public CameraFrameSource {
public:
    void start() override {}
    void stop() override {}
};

// What a screen draws its texts, lines and buttons in.
QStringList drawnColours(const QWidget& screen)
{
    // The list keeps traversal order and repeats, so two screens match only if the same kinds of
    // widget follow each other in the same colours.
    QStringList colours;
    // findChildren searches the whole tree below the screen but leaves out the screen widget
    // itself.
    for (const QWidget* widget : screen.findChildren<QWidget*>()) {
        // A label counts by its text colour; another widget counts by its background, and only if
        // it fills one. HexArgb keeps the alpha, so a colour that differs only in opacity is still
        // a difference.
        if (qobject_cast<const QLabel*>(widget))
            colours << widget->palette().color(QPalette::WindowText).name(QColor::HexArgb);
        else if (widget->autoFillBackground())
            colours << widget->palette().color(QPalette::Window).name(QColor::HexArgb);
        // A separate test rather than an else, so a button that fills its background adds both
        // that colour and its style sheet, where colours may be written out.
        if (qobject_cast<const QPushButton*>(widget))
            colours << widget->styleSheet();
    }
    return colours;
}

// A screen open while the appearance switches looks like one opened after it: a label, a line or
// a button that kept the old appearance's colours showed dark text on the dark background.
TEST(AccountScreensAppearanceTest, AScreenOpenDuringASwitchTakesTheNewColours)
{
    // Declared before ann so that it is destroyed after it: the fixture's destructor still waits
    // for the connection to settle.
    testserver::TestServer server(testserver::ServerOptions{});
    ASSERT_TRUE(server.listen());
    AccountModelFixture ann;
    ann.open(server.baseUrl());
    runTask(ann.model->registerAccount(QStringLiteral("i"), QStringLiteral("ann")));
    ASSERT_TRUE(ann.model->identity());
    AppModel* model = ann.model.get();
    ContactRecord changed;
    changed.userID = UserID::random();
    changed.username = QStringLiteral("bob");
    changed.ikSigPub = QByteArray(32, 'a');
    changed.ikDhPub = QByteArray(32, 'b');
    changed.identityChangedAt = 2000;
    // The two contacts differ only in identityChangedAt, so the safety number screen is covered
    // both with and without a changed identity.
    ContactRecord unverified = changed;
    unverified.identityChangedAt.reset();

    // Returns a maker, not a widget. Stage and target are captured by value because the maker runs
    // after this call's parameters are gone.
    const auto sheet = [](LinkDeviceStage stage, std::optional<Proto::Platform> target = std::nullopt) {
        return [stage, target]() -> std::unique_ptr<QWidget> {
            return std::make_unique<LinkDeviceSheet>(stage, target, LinkDeviceSheet::Actions{}, [] {
                return new QRScanner(std::make_unique<StillCamera>(), [] { return 0.0; });
            });
        };
    };
    // Makers are needed because each screen is built more than once: one to stay open through the
    // switch and one to compare it with.
    const ScreenMakers screens{
        {"onboarding", [&] { return std::make_unique<OnboardingView>(model); }},
        {"relogin", [&] { return std::make_unique<ReloginView>(model); }},
        {"lock", [&] { return std::make_unique<LockedAccountView>(model); }},
        {"password", [] { return std::make_unique<LoginPasswordDialog>(QStringLiteral("解锁")); }},
        {"safety number, changed", [&] { return std::make_unique<SafetyNumberView>(model, changed); }},
        {"safety number, unverified", [&] { return std::make_unique<SafetyNumberView>(model, unverified); }},
        {"account and devices", [&] { return std::make_unique<OwnProfileDetailsView>(model, [] {}); }},
        {"profile card", [&] { return std::make_unique<ProfileView>(model, nullptr, nullptr); }},
        {"link, platform chosen",
         sheet(LinkDeviceStage::confirmingAsAuthorizer(QStringLiteral("123456"), QStringLiteral("新设备 0f3a9c5e")),
               Proto::Platform::macOS)},
        {"link, code shown", sheet(LinkDeviceStage::showingQR(QStringLiteral("tessarin-link:1:x"), QStringLiteral("电脑")))},
        {"link, scanning", sheet(LinkDeviceStage::scanning())},
        {"link, failed", sheet(LinkDeviceStage::failed(QStringLiteral("这个二维码已经用过，请在新设备上重新生成")))},
    };
    compareSwitchedWithMade(screens, [](QWidget& switched, QWidget& made) {
        EXPECT_EQ(drawnColours(switched), drawnColours(made));
    });
}

} // namespace
} // namespace tessarin::test
