/*
 * Tests the device-link sheet: its title, buttons, size, focus and input handling at each stage,
 * and the presenter that opens and closes it for a model. Most tests build a SheetUnderTest, drive
 * the sheet with clicks, keys or setStage, and read the recorded actions. The sheet only reports
 * what the user did; the test plays the model's part by setting the next stage or target. The last
 * test connects a real DeviceLinkModel to the presenter instead.
 */
#include "Tessarin/Account/LinkDeviceSheet.h"
#include "Tessarin/Account/LinkDeviceSheetPresenter.h"
#include "Tessarin/Account/QRCodeView.h"
#include "Tessarin/Account/QRScanner.h"
#include "Tessarin/Account/QRScannerView.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "tests/account/AccountModelFixture.h"
#include "tests/model/FakeSessionEngine.h"
#include "tests/support/FaintDividers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <limits>

namespace tessarin::test {
namespace {

using Stage = LinkDeviceStage;

// Delivers no frames, so a scanning stage changes only through what the test does.
class SilentCamera final : public CameraFrameSource {
public:
    void start() override {}
    void stop() override {}
};

// A sheet over recorded actions, on a camera that never sees anything.
struct SheetUnderTest {
    // The actions capture this, so the object has to stay where it was built for as long as the
    // sheet can call them.
    explicit SheetUnderTest(Stage stage, std::optional<Proto::Platform> target = std::nullopt)
    {
        LinkDeviceSheet::Actions actions;
        // Each callback only records its argument or counts. Nothing answers the sheet, so any
        // change a test sees afterwards comes from the sheet itself.
        actions.onPickRole = [this](bool asNewDevice) { roles.append(asNewDevice); };
        actions.onScanned = [this](QString text) { scanned.append(text); };
        actions.onSelectTarget = [this](std::optional<Proto::Platform> p) { targets.append(p); };
        actions.onConfirm = [this] { ++confirms; };
        actions.onCancel = [this] { ++cancels; };
        sheet = std::make_unique<LinkDeviceSheet>(std::move(stage), target, std::move(actions), [] {
            return new QRScanner(std::make_unique<SilentCamera>(), [] { return 0.0; });
        });
        sheet->show();
        // Focus, key and geometry checks need a window that is really on screen, so construction
        // waits for it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    }
    // A stage without a title label reads as an empty title instead of dereferencing null.
    QString title() const { return sheet->stageTitle() ? sheet->stageTitle()->text() : QString(); }

    std::unique_ptr<LinkDeviceSheet> sheet;
    QList<bool> roles;
    QStringList scanned;
    QList<std::optional<Proto::Platform>> targets;
    int confirms = 0;
    int cancels = 0;
};

// Exactly six ASCII digits, the form that lets a stage's confirm button be enabled.
const QString code = QStringLiteral("123456");

// The order is part of the contract: the table in EveryStageHasItsTitleButtonsAndSize picks stages
// by index, so a stage inserted in the middle would shift its expectations.
std::vector<Stage> everyStage()
{
    return {Stage::chooseRole(),
            Stage::showingQR(QStringLiteral("tessarin-link:1:x"), QStringLiteral("电脑")),
            Stage::scanning(),
            Stage::confirmingAsNewDevice(code),
            Stage::confirmingAsAuthorizer(code, QStringLiteral("新设备 0a1b2c3d")),
            Stage::waitingForPeerConfirmation(code),
            Stage::transferring(0.5, QStringLiteral("正在上传…"), code),
            Stage::done(3),
            Stage::sent(0),
            Stage::failed(QStringLiteral("这个二维码已经用过，请在新设备上重新生成"))};
}

// The sheet is 460 wide and at least 520 high, taller only when its stage needs it: nothing
// scrolls, the code block lies wholly in the visible part and the buttons are on the sheet.
void expectEverythingInSight(LinkDeviceSheet& sheet)
{
    // Lets pending layout and resize events run, since the sizes read below would otherwise be
    // those of the previous stage.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.width(), 460);
    EXPECT_GE(sheet.height(), 520);
    QScrollArea* scroll = sheet.scrollArea();
    ASSERT_TRUE(sheet.content()->isVisible());
    // A scroll bar whose maximum is 0 has no range, which means the content fits the viewport.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(sheet.content()->geometry().bottom(), scroll->viewport()->height());
    // Viewport, code block and buttons have different parents, so all are mapped to the sheet's
    // coordinates before they are compared.
    const QRect visible(scroll->viewport()->mapTo(&sheet, QPoint()), scroll->viewport()->size());
    // Stages without a code have no block, and the check is skipped for them.
    if (QWidget* code = sheet.codeBlock()) {
        const QRect block(code->mapTo(&sheet, QPoint()), code->size());
        EXPECT_TRUE(visible.contains(block)) << "code block at y " << block.top() << "–" << block.bottom()
                                             << ", visible to " << visible.bottom();
    }
    for (QPushButton* button : {sheet.cancelButton(), sheet.confirmButton()}) {
        if (button->isVisible()) {
            EXPECT_TRUE(sheet.rect().contains(QRect(button->mapTo(&sheet, QPoint()), button->size())));
        }
    }
}

// Walks the ten stages plus three variants of the end stages. For each it checks the layout, the
// texts, which buttons show, and that the keyboard can cancel but not confirm.
TEST(LinkDeviceSheetTest, EveryStageHasItsTitleButtonsAndSize)
{
    struct Case {
        Stage stage;
        const char* title;
        const char* cancel;
        bool confirm;
    };
    const std::vector<Stage> stages = everyStage();
    // The last column says whether the confirm button is visible, not whether it is enabled:
    // stages[4] shows it while no platform is chosen yet.
    const Case cases[] = {
        {stages[0], "请选择本机的角色", "取消", false},
        {stages[1], "等待已登录设备扫码", "取消", false},
        {stages[2], "扫描新设备上的二维码", "取消", false},
        {stages[3], "已登录设备正在扫码", "取消", true},
        {stages[4], "对方设备：新设备 0a1b2c3d", "取消", true},
        {stages[5], "已确认，等待另一台设备确认…", "取消", false},
        {stages[6], "正在发送账号材料…", "取消", false},
        {stages[7], "已导入 3 条消息", "关闭", false},
        {stages[8], "已发送账号材料", "关闭", false},
        {stages[9], "设备链接失败", "关闭", false},
        {Stage::sent(12), "已发送 12 条聊天记录", "关闭", false},
        // A relogin whose history this device kept: never "已导入 0 条消息" beside the 12 sent.
        {Stage::done(0, true), "继续使用本机保留的聊天记录", "关闭", false},
        {Stage::done(2, true), "已导入 2 条消息", "关闭", false},
    };
    for (const Case& c : cases) {
        // A new sheet for each case starts the counters at 0 and carries no focus or latch over
        // from the stage before.
        SheetUnderTest t(c.stage);
        SCOPED_TRACE(c.title);
        expectEverythingInSight(*t.sheet);
        EXPECT_EQ(expectFaintDividers(*t.sheet), 1);
        EXPECT_EQ(t.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(t.sheet->cancelButton()->text(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(t.sheet->confirmButton()->isVisible(), c.confirm);
        // The block exists exactly when the stage carries a code, whatever kind of stage it is.
        EXPECT_EQ(t.sheet->codeBlock() != nullptr, c.stage.code.has_value());
        // Return and Escape both cancel, in every stage, whatever has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : t.sheet.get(), Qt::Key_Escape);
        // The focus is looked up again, as handling Escape could have moved it; with no focused
        // widget the sheet itself takes the key.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : t.sheet.get(), Qt::Key_Return);
        // One cancel from Escape and one from Return.
        EXPECT_EQ(t.cancels, 2);
        // Stages 3 and 4 show a confirm button, and Return must not press it there either.
        EXPECT_EQ(t.confirms, 0);
        // Cancelling only calls the action. The sheet does not hide itself, because taking it down
        // is left to its owner.
        EXPECT_TRUE(t.sheet->isVisible());
    }
}

// Moves one sheet through small, tall and small stages, since a size kept from an earlier stage
// would not show on a sheet built anew.
TEST(LinkDeviceSheetTest, TheSheetGrowsForAStageThatNeedsItAndReturnsToItsUsualHeight)
{
    SheetUnderTest t(Stage::scanning());
    EXPECT_EQ(t.sheet->height(), 520);
    t.sheet->pasteField()->setText(QStringLiteral("tessarin-link:1:x"));
    // Submitting swaps the scanner for a waiting indicator, which must not change the height.
    t.sheet->submitPastedLink(t.sheet->pasteField()->text());
    expectEverythingInSight(*t.sheet);
    EXPECT_EQ(t.sheet->height(), 520);
    // Four platform rows, the warning and the code do not fit the usual height.
    t.sheet->setStage(Stage::confirmingAsAuthorizer(code, QStringLiteral("新设备 0a1b2c3d")));
    // Stands in for the model's answer to a choice; without a selected target the confirm button
    // checked below would stay disabled.
    t.sheet->setSelectedTarget(Proto::Platform::windows);
    expectEverythingInSight(*t.sheet);
    EXPECT_GT(t.sheet->height(), 520);
    EXPECT_TRUE(t.sheet->confirmButton()->isEnabled());
    t.sheet->setStage(Stage::transferring(0.5, QStringLiteral("正在上传…"), code));
    expectEverythingInSight(*t.sheet);
    // Back at exactly 520: the extra height belonged to the confirming stage and must not stick.
    EXPECT_EQ(t.sheet->height(), 520);
}

// The code must be exactly six characters, all ASCII digits. The last case begins with a
// full-width 1: it has six characters, and a Unicode digit test would accept it, yet the button
// stays disabled.
TEST(LinkDeviceSheetTest, TheConfirmButtonNeedsSixAsciiDigitsAndOnePress)
{
    const struct {
        const char* code;
        bool enabled;
    } cases[] = {{"123456", true}, {"12345", false}, {"1234567", false}, {"12a456", false}, {"１23456", false}};
    for (const auto& c : cases) {
        SheetUnderTest t(Stage::confirmingAsNewDevice(QString::fromUtf8(c.code)));
        EXPECT_EQ(t.sheet->confirmButton()->isEnabled(), c.enabled) << c.code;
    }
    SheetUnderTest t(Stage::confirmingAsNewDevice(code));
    QTest::mouseClick(t.sheet->confirmButton(), Qt::LeftButton);
    // The first press latches the confirmation and disables the button, so neither this press nor
    // the click() below may report again: three presses, one confirm.
    QTest::mouseClick(t.sheet->confirmButton(), Qt::LeftButton);
    t.sheet->confirmButton()->click();
    EXPECT_EQ(t.confirms, 1);
    EXPECT_TRUE(t.sheet->confirmed());
    EXPECT_FALSE(t.sheet->confirmButton()->isEnabled());
}

// Follows a choice through its round trip: the click reports a target, the row stays unchecked,
// and only setSelectedTarget checks it and enables confirming.
TEST(LinkDeviceSheetTest, TheAuthorizerConfirmsOnlyOnceAPlatformIsChosen)
{
    // No target is passed, so even a valid code leaves the button disabled.
    SheetUnderTest t(Stage::confirmingAsAuthorizer(code, QStringLiteral("新设备 0a1b2c3d")));
    EXPECT_FALSE(t.sheet->confirmButton()->isEnabled());
    QStringList names;
    for (Proto::Platform p : LinkDeviceSheet::platformOrder)
        names.append(t.sheet->platformButton(p)->accessibleName());
    // Comparing whole lists fixes both the accessible names and the order of platformOrder.
    EXPECT_EQ(names, (QStringList{QStringLiteral("iPhone / iPad"), QStringLiteral("电脑"), QStringLiteral("Windows"),
                                  QStringLiteral("Android")}));

    QTest::mouseClick(t.sheet->platformButton(Proto::Platform::windows), Qt::LeftButton);
    // Has to stop the test on failure, because the next line indexes the list.
    ASSERT_EQ(t.targets.size(), 1);
    EXPECT_EQ(t.targets[0], std::optional<Proto::Platform>(Proto::Platform::windows));
    // Only the model's answer selects the row.
    EXPECT_FALSE(t.sheet->platformButton(Proto::Platform::windows)->isChecked());
    t.sheet->setSelectedTarget(Proto::Platform::windows);
    EXPECT_TRUE(t.sheet->platformButton(Proto::Platform::windows)->isChecked());
    EXPECT_FALSE(t.sheet->platformButton(Proto::Platform::android)->isChecked());
    EXPECT_TRUE(t.sheet->confirmButton()->isEnabled());
}

// Takes a pasted link from the empty field to the next stage. The first submission latches: later
// ones are dropped until setStage clears the state.
TEST(LinkDeviceSheetTest, APastedLinkIsTrimmedHandedOverOnceAndTheScannerMakesWay)
{
    // With an empty field the button falls back to the clipboard, so a link left there would
    // enable it and break the first check.
    QGuiApplication::clipboard()->clear();
    SheetUnderTest t(Stage::scanning());
    ASSERT_TRUE(t.sheet->scannerView());
    EXPECT_TRUE(t.sheet->pasteField()->hasFocus());
    EXPECT_EQ(t.sheet->pasteField()->accessibleName(), QStringLiteral("新设备的链接串"));
    EXPECT_FALSE(t.sheet->pasteButton()->isEnabled());
    // Spaces and tabs alone count as nothing to submit.
    QTest::keyClicks(t.sheet->pasteField(), QStringLiteral(" \t "));
    EXPECT_FALSE(t.sheet->pasteButton()->isEnabled());
    t.sheet->pasteField()->setText(QStringLiteral("  tessarin-link:1:abc \n"));
    EXPECT_TRUE(t.sheet->pasteButton()->isEnabled());
    QTest::mouseClick(t.sheet->pasteButton(), Qt::LeftButton);
    // The action gets the link without the surrounding spaces and newline, and gets it once.
    EXPECT_EQ(t.scanned, QStringList{QStringLiteral("tessarin-link:1:abc")});
    // The scanner view is gone and the waiting indicator has taken its place, while field and
    // button are disabled so that no second link can be entered.
    EXPECT_FALSE(t.sheet->scannerView());
    ASSERT_TRUE(t.sheet->waitingIndicator());
    EXPECT_FALSE(t.sheet->pasteField()->isEnabled());
    EXPECT_FALSE(t.sheet->pasteButton()->isEnabled());
    // A code the scanner reads afterwards is ignored.
    t.sheet->submitPastedLink(QStringLiteral("tessarin-link:1:other"));
    // Still one: the submission made while the first is pending never reached the action.
    EXPECT_EQ(t.scanned.size(), 1);

    // The next stage starts afresh.
    t.sheet->setStage(Stage::confirmingAsAuthorizer(code, QStringLiteral("新设备 0a1b2c3d")));
    // The submitted, confirmed and pasted state belongs to one stage; left set, it would block
    // input in the next.
    EXPECT_FALSE(t.sheet->submitted());
    EXPECT_FALSE(t.sheet->confirmed());
    EXPECT_TRUE(t.sheet->pastedLink().isEmpty());
    // The focus starts on cancel, so a stray key press does not confirm a device.
    EXPECT_TRUE(t.sheet->cancelButton()->hasFocus());
}

// Pressed before anything was pasted into the field, the button uses the copied link: it did
// nothing, with the link on the clipboard. With nothing copied it stays disabled.
TEST(LinkDeviceSheetTest, WithAnEmptyFieldTheButtonPastesTheCopiedLink)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    SheetUnderTest t(Stage::scanning());
    EXPECT_FALSE(t.sheet->pasteButton()->isEnabled());
    // Copied while the sheet is already open, so the button has to follow the clipboard and not
    // only its state at opening.
    clipboard->setText(QStringLiteral(" tessarin-link:1:copied\n"));
    ASSERT_TRUE(t.sheet->pasteButton()->isEnabled());
    QTest::mouseClick(t.sheet->pasteButton(), Qt::LeftButton);
    EXPECT_EQ(t.scanned, QStringList{QStringLiteral("tessarin-link:1:copied")});
    // The trimmed clipboard text is kept as the pasted link, just as if it had come through the
    // field.
    EXPECT_EQ(t.sheet->pastedLink(), QStringLiteral("tessarin-link:1:copied"));
    EXPECT_FALSE(t.sheet->pasteButton()->isEnabled());
    // The clipboard is shared by the whole process, so the link is removed before another test can
    // pick it up.
    clipboard->clear();
}

// The copied mark lasts as long as the stage's value: setting an equal stage keeps it, and a
// different one clears it.
TEST(LinkDeviceSheetTest, TheLinkIsCopiedUntilTheStageChanges)
{
    SheetUnderTest t(Stage::showingQR(QString(), QStringLiteral("电脑")));
    ASSERT_TRUE(t.sheet->qrView());
    EXPECT_EQ(t.sheet->qrView()->accessibleName(), QStringLiteral("设备链接二维码"));
    EXPECT_TRUE(t.sheet->copyButton()->isEnabled());
    t.sheet->setStage(Stage::showingQR(QStringLiteral("tessarin-link:1:abc"), QStringLiteral("电脑")));
    QTest::mouseClick(t.sheet->copyButton(), Qt::LeftButton);
    EXPECT_TRUE(t.sheet->copied());
    EXPECT_EQ(t.sheet->copyButton()->text(), QStringLiteral("已复制"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("tessarin-link:1:abc"));
    t.sheet->setStage(Stage::showingQR(QStringLiteral("tessarin-link:1:abc"), QStringLiteral("电脑")));
    EXPECT_TRUE(t.sheet->copied()); // an equal stage is no change
    t.sheet->setStage(Stage::confirmingAsNewDevice(code));
    EXPECT_FALSE(t.sheet->copied());
}

TEST(LinkDeviceSheetTest, TheTransferBarIsClampedAndTheCodeShowsOnlyWhileSending)
{
    const struct {
        double progress;
        int value;
    } cases[] = {{-0.5, 0}, {1.7, 1000}, {0.25, 250}, {std::numeric_limits<double>::infinity(), 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        SheetUnderTest t(Stage::transferring(c.progress, QStringLiteral("n"), std::nullopt));
        EXPECT_EQ(t.sheet->progressBar()->value(), c.value) << c.progress;
    }
    // Without a code the transfer is titled as an import and has 70 of top padding; with a code,
    // as below, the block is there and the padding is 0.
    SheetUnderTest importing(Stage::transferring(0.5, QStringLiteral("正在导入…"), std::nullopt));
    EXPECT_EQ(importing.title(), QStringLiteral("正在导入聊天记录…"));
    EXPECT_FALSE(importing.sheet->codeBlock());
    EXPECT_EQ(importing.sheet->stageTopPadding(), 70);
    SheetUnderTest sending(Stage::transferring(0.5, QStringLiteral("正在上传…"), code));
    EXPECT_EQ(sending.sheet->stageTopPadding(), 0);
    ASSERT_TRUE(sending.sheet->codeBlock());
    // The digits are spaced in the accessible name, so that they can be read out one by one.
    EXPECT_EQ(sending.sheet->codeBlock()->accessibleName(), QStringLiteral("确认码 1 2 3 4 5 6"));
}

// The first group takes three digits and the second whatever is left, so the four digits here give
// 123 and 4. A short code is still drawn in full, though it cannot be confirmed.
TEST(LinkDeviceSheetTest, TheCodeBlockGroupsThreeAndTheRest)
{
    SheetUnderTest t(Stage::confirmingAsNewDevice(QStringLiteral("1234")));
    QStringList groups;
    for (QLabel* label : t.sheet->codeBlock()->findChildren<QLabel*>())
        groups.append(label->text());
    EXPECT_EQ(groups, (QStringList{QStringLiteral("123"), QStringLiteral("4")}));
    EXPECT_EQ(t.sheet->codeBlock()->accessibleName(), QStringLiteral("确认码 1 2 3 4"));
    EXPECT_FALSE(t.sheet->confirmButton()->isEnabled());
}

// Both presses are reported in order: unlike confirming, choosing a role does not latch after the
// first press.
TEST(LinkDeviceSheetTest, RoleButtonsPickTheRole)
{
    SheetUnderTest t(Stage::chooseRole());
    EXPECT_TRUE(t.sheet->roleButton(true)->hasFocus());
    QTest::mouseClick(t.sheet->roleButton(true), Qt::LeftButton);
    QTest::mouseClick(t.sheet->roleButton(false), Qt::LeftButton);
    EXPECT_EQ(t.roles, (QList<bool>{true, false}));
}

// The presenter shows the model's stage and closing the sheet cancels the link.
TEST(LinkDeviceSheetTest, ThePresenterShowsTheSheetExactlyWhileALinkRuns)
{
    AccountModelFixture user;
    // The fake engine takes the place of a real chat session, so the model can start without a
    // server behind its URL.
    user.open(QStringLiteral("http://127.0.0.1:9"), {}, [](APIClient&, ChatStore& store, KeyStore&, const AttachmentVault&) {
        return std::make_unique<FakeSessionEngine>(store);
    });
    QWidget window;
    window.show();
    // Declared after the user and the window, so the presenter is destroyed before the model and
    // the parent widget it was given.
    LinkDeviceSheetPresenter presenter(user.model.get(), &window, [] {
        return new QRScanner(std::make_unique<SilentCamera>(), [] { return 0.0; });
    });
    EXPECT_FALSE(presenter.sheet());
    DeviceLinkModel& link = user.model->deviceLink();
    // False takes the side that scans, so the first stage is scanning and the sheet is there as
    // soon as the call returns.
    link.beginDeviceLink(false);
    ASSERT_TRUE(presenter.sheet());
    EXPECT_TRUE(presenter.sheet()->isVisible());
    EXPECT_EQ(presenter.sheet()->stage(), Stage::scanning());
    link.handleScannedCode(QStringLiteral("not a link"));
    // The failure may arrive through the event loop, hence the wait. The sheet stays up to show it
    // instead of closing.
    ASSERT_TRUE(waitUntil([&] { return presenter.sheet()->stage().is(Stage::Kind::failed); }));
    EXPECT_TRUE(presenter.sheet()->stageTitle()->text().startsWith(QStringLiteral("设备链接失败")));
    QTest::keyClick(presenter.sheet(), Qt::Key_Escape);
    // Escape ends the link at once, but the sheet may go only when events are processed, so the
    // next check waits for it.
    EXPECT_FALSE(link.linkStage());
    EXPECT_TRUE(waitUntil([&] { return !presenter.sheet(); }));
}

} // namespace
} // namespace tessarin::test
