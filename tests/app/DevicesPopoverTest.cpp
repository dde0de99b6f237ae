/*
 * Drives a DevicesPopover over a model whose device link is a fake engine, and checks the rows,
 * the empty text, the sign-out box, the geometry and the sign-out colour it shows. A test fills
 * engine->devices, and engine->listingOutcomes for a failure, then calls open() and reads the
 * popover's widgets or the model's device link. The model has to be made, started and registered
 * before the popover is built on it, and the popover goes before the base fixture is torn down.
 */
#include "Tessarin/Shell/DevicesPopover.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "TessarinKit/API/APIError.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/AppearanceSwitchCases.h"
#include "tests/support/FaintDividers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>

using namespace tessarin;
using namespace tessarin::test;

namespace {

using LinkedDevice = DevicesPopover::LinkedDevice;
using Platform = LinkedDevice::Platform;

class DevicesPopoverTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        engine = &fake->link;
        anchor.show();
        popover = std::make_unique<DevicesPopover>(model.get());
    }
    void TearDown() override
    {
        // The popover was built on a raw pointer to the model, so it goes first. A test that has
        // already reset it leaves null here, where reset() does nothing.
        popover.reset();
        ModelFixture::TearDown();
    }
    // Opens the popover and lets its reload land in the model.
    void open()
    {
        // Read before popUp, so that the wait below is for the listing this opening causes and not
        // for one counted by an earlier opening.
        const int listings = engine->listings;
        popover->popUp(&anchor);
        // A fatal failure returns from open() only; the calling test runs on.
        ASSERT_TRUE(waitUntil([&] { return engine->listings > listings; }));
        // The counter tells that the fake was asked for a listing, not that the answer has
        // arrived; handling the pending events delivers it.
        QCoreApplication::processEvents();
    }
    static QStringList texts(QWidget* row)
    {
        // The labels come in the order of the object tree, and the rows test compares the first
        // four by position. A label created earlier in a row shifts them all.
        QStringList texts;
        for (QLabel* label : row->findChildren<QLabel*>())
            texts.append(label->text());
        return texts;
    }

    // Points into the fixture's fake and owns nothing.
    FakeDeviceLinkEngine* engine = nullptr;
    // Declared before popover, so it is destroyed after the popover that was opened beside it.
    QWidget anchor;
    std::unique_ptr<DevicesPopover> popover;
};

// Without a name the row shows "未命名设备". Without lastSeen, an offline device other than the current
// one shows "尚未连接" in place of a time.
LinkedDevice device(Platform platform, std::optional<QString> name, bool online, bool current,
                    std::optional<QDateTime> lastSeen = std::nullopt)
{
    LinkedDevice d;
    // A new ID for each call keeps devices apart that are alike in all else, and lets a revocation
    // be matched to its device.
    d.deviceID = DeviceID::random();
    d.platform = platform;
    d.name = std::move(name);
    d.online = online;
    d.isCurrent = current;
    d.lastSeenAt = lastSeen;
    return d;
}

} // namespace

TEST_F(DevicesPopoverTest, ShowsTheModelsListAndItsErrorOnlyWhileTheListIsEmpty)
{
    EXPECT_EQ(popover->emptyText(), QStringLiteral("暂无设备信息")); // before the first reload
    const LinkedDevice phone = device(Platform::ios, QStringLiteral("手机"), true, false);
    engine->devices = {phone};
    open();
    ASSERT_EQ(popover->rows().size(), 1);
    EXPECT_EQ(model->deviceLink().linkedDevices(), engine->devices);
    EXPECT_EQ(expectFaintDividers(*popover), 1);

    // A failed reload keeps the rows and shows no error beside them.
    engine->listingOutcomes = {std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("down")))};
    open();
    EXPECT_TRUE(model->deviceLink().linkedDevicesError());
    EXPECT_EQ(popover->rows().size(), 1);
    EXPECT_TRUE(popover->emptyText().isEmpty());

    // The row can only give way to the empty text if this listing succeeds, so the failure queued
    // above must have been used up by the opening before.
    engine->devices = {};
    open();
    EXPECT_EQ(popover->emptyText(), QStringLiteral("暂无设备信息"));
    engine->listingOutcomes = {std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("down")))};
    open();
    EXPECT_EQ(popover->emptyText(), QStringLiteral("当前网络不可用，请检查网络设置。"));
    EXPECT_TRUE(popover->rows().isEmpty());
    // The server's own reason, one letter under 20,000 marks: only its head is laid out.
    const QString marked = QString(QChar(0x6D88)) + QString(20000, QChar(0x0301));
    engine->listingOutcomes = {std::make_exception_ptr(APIClient::APIError::http(500, QStringLiteral("x"), marked))};
    open();
    ASSERT_TRUE(model->deviceLink().linkedDevicesError());
    // The prefix proves that the server's reason is shown and not a general text; the size proves
    // that it is cut. The whole reason has 20,001 characters, and one more than the limit is
    // allowed.
    EXPECT_TRUE(popover->emptyText().startsWith(marked.left(100)));
    EXPECT_LE(popover->emptyText().size(), previewCharacterLimit + 1);
}

TEST_F(DevicesPopoverTest, RowsShowPlatformNameShortIDAndStatusInTheModelsOrder)
{
    // One instant serves both the devices and the expected timestamps, so the two are formatted
    // from the same time three days back.
    const QDateTime now = QDateTime::currentDateTime();
    const LinkedDevice current = device(Platform::macos, QStringLiteral("书房电脑"), false, true);
    const LinkedDevice windows = device(Platform::windows, std::nullopt, false, false);
    const LinkedDevice other = device(Platform::unknown, QStringLiteral("平板"), false, false, now.addDays(-3));
    const LinkedDevice phone = device(Platform::android, QStringLiteral("手机"), true, false);
    const QString endless(100000, QChar(u'名'));
    const LinkedDevice named = device(Platform::unknown, endless, false, false, now.addDays(-3));
    // Offline devices stand before the online phone, so a popover that sorted by status would fail
    // the comparisons by index below.
    engine->devices = {current, windows, other, phone, named};
    open();
    const QList<QWidget*> rows = popover->rows();
    ASSERT_EQ(rows.size(), 5);

    struct Case {
        QWidget* row;
        const LinkedDevice& device;
        QString title, name, status;
        bool signOut;
    };
    const Case cases[] = {
        {rows[0], current, QStringLiteral("电脑端 Tessarin"), QStringLiteral("书房电脑"), QStringLiteral("离线"), false},
        {rows[1], windows, QStringLiteral("Windows 端 Tessarin"), QStringLiteral("未命名设备"), QStringLiteral("离线 · 尚未连接"), true},
        {rows[2], other, QStringLiteral("其他设备"), QStringLiteral("平板"),
         QStringLiteral("离线 · 最近活跃 ") + DesignTokens::messageTimestamp(now.addDays(-3), now), true},
        {rows[3], phone, QStringLiteral("Android 端 Tessarin"), QStringLiteral("手机"), QStringLiteral("在线"), true},
        // A server's name of any length is cut where a label can lay it out.
        {rows[4], named, QStringLiteral("其他设备"), labelPreview(endless),
         QStringLiteral("离线 · 最近活跃 ") + DesignTokens::messageTimestamp(now.addDays(-3), now), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const QStringList shown = texts(c.row);
        // The row shows the last six hex digits of the ID, which are its last three bytes: an ID
        // ending in 09a1b2c3 shows as a1b2c3.
        const QString idLine = QStringLiteral("设备 ID · ") + c.device.deviceID.hex().right(6);
        // Only the first four labels are compared, since the current device's row has the "本机"
        // mark as well.
        EXPECT_EQ(shown.mid(0, 4), (QStringList{c.title, c.name, idLine, c.status}));
        EXPECT_EQ(c.row->accessibleName(), c.title);
        auto* signOut = c.row->findChild<QPushButton*>();
        // Only the current device's row goes without a sign-out button.
        EXPECT_EQ(signOut != nullptr, c.signOut);
        if (signOut)
            EXPECT_EQ(signOut->accessibleName(), QStringLiteral("退出 ") + c.title);
        else // marked once, beside the row
            EXPECT_EQ(shown.filter(QStringLiteral("本机")), QStringList{QStringLiteral("本机")});
    }
    // An unknown platform has the general linking icon, and Windows shares the icon of the Mac.
    // The iOS title is checked here because no row above is an iOS device.
    EXPECT_EQ(DevicesPopover::platformIcon(Platform::unknown), AppIcon::linkDevices);
    EXPECT_EQ(DevicesPopover::platformIcon(Platform::windows), AppIcon::mac);
    EXPECT_EQ(DevicesPopover::platformIcon(Platform::android), AppIcon::device);
    EXPECT_EQ(DevicesPopover::platformTitle(Platform::ios), QStringLiteral("iOS 端 Tessarin"));
}

TEST_F(DevicesPopoverTest, SigningOutRevokesOnlyAfterConfirmingAndTheListReloads)
{
    const LinkedDevice phone = device(Platform::ios, std::nullopt, true, false);
    engine->devices = {phone};
    open();
    // Finds the button by its exact text and stops at the first one. Nothing of the box is touched
    // after the click, which may close it.
    auto clickButton = [](QWidget* box, const QString& text) {
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    };
    // The QPointer turns null when the box is destroyed, so waiting for !box waits for its
    // deletion and not just for its closing.
    QPointer<QWidget> box = popover->confirmSignOut(phone);
    clickButton(box, QStringLiteral("取消"));
    EXPECT_TRUE(waitUntil([&] { return !box; }));
    EXPECT_TRUE(engine->revoked.isEmpty());

    // Emptied before confirming, so that the model's list becoming empty further down is the sign
    // that a reload followed the revocation.
    engine->devices = {};
    box = popover->confirmSignOut(phone);
    EXPECT_EQ(qobject_cast<QMessageBox*>(box.data())->informativeText(), QStringLiteral("那台设备会立刻掉线，并且不再收到新消息。"));
    clickButton(box, QStringLiteral("退出登录"));
    popover.reset(); // the revocation outlives the popover
    ASSERT_TRUE(waitUntil([&] { return model->deviceLink().linkedDevices().isEmpty(); }));
    EXPECT_EQ(engine->revoked, QList<DeviceID>{phone.deviceID});
}

// A server may list any number of devices: the popover stays on the screen beside its button, the
// rows scroll, and "添加设备" stays in reach. A short list is shown whole.
TEST_F(DevicesPopoverTest, AListTallerThanTheScreenScrollsAndKeepsAddingADeviceInReach)
{
    const QRect screen = anchor.screen()->availableGeometry();
    // Two rows have to fit whole, while eighty have to overflow the screen and scroll.
    for (const int count : {2, 80}) {
        SCOPED_TRACE(count);
        engine->devices.clear();
        for (int i = 0; i < count; ++i)
            engine->devices.append(device(Platform::android, QStringLiteral("手机 %1").arg(i), false, false));
        open();
        ASSERT_EQ(popover->rows().size(), count);
        const QRect shown(popover->mapToGlobal(QPoint()), popover->size());
        EXPECT_TRUE(screen.contains(shown));
        QPushButton* add = nullptr;
        for (QPushButton* button : popover->findChildren<QPushButton*>())
            add = button->text() == QStringLiteral("添加设备") ? button : add;
        ASSERT_TRUE(add);
        EXPECT_TRUE(shown.contains(QRect(add->mapToGlobal(QPoint()), add->size())));
        QWidget* last = popover->rows().back();
        // A row scrolled out of the viewport is clipped by its ancestors, which leaves its visible
        // region empty even though the widget is not hidden.
        const bool lastVisible = !last->visibleRegion().isEmpty();
        EXPECT_EQ(lastVisible, count == 2);
        // Closed again, so that the next open() starts from a hidden popover.
        popover->hide();
    }
    // Emptied after the long list, it is as tall as one made for the empty list.
    engine->devices = {};
    open();
    EXPECT_EQ(popover->emptyText(), QStringLiteral("暂无设备信息"));
    // No wait for a reload is needed here: the model's list is already empty, so this popover is
    // laid out for the empty list from the start.
    DevicesPopover made(model.get());
    made.popUp(&anchor);
    EXPECT_EQ(popover->height(), made.height());
}

// A device's 退出登录 is red in the appearance the popover is shown in, also when it switches
// while the popover is open: it kept the other appearance's red.
TEST_F(DevicesPopoverTest, SigningOutIsRedInTheAppearanceShown)
{
    AppearanceRestore restore;
    engine->devices = {device(Platform::android, QStringLiteral("手机"), true, false)};
    for (const AppearanceSwitchCase& c : appearanceSwitchCases) {
        SCOPED_TRACE(c.name);
        switchAppearance(c.madeIn);
        // Replaces the popover from SetUp, which was built before the switch to c.madeIn. The
        // second switch then comes while this one is open.
        popover = std::make_unique<DevicesPopover>(model.get());
        open();
        switchAppearance(c.shownIn);
        const QPushButton* signOut = nullptr;
        for (const QPushButton* button : popover->findChildren<QPushButton*>())
            signOut = button->text() == QStringLiteral("退出登录") ? button : signOut;
        ASSERT_TRUE(signOut);
        EXPECT_EQ(signOut->palette().color(QPalette::ButtonText), DesignTokens::systemRed().resolve(c.shownIn));
    }
}
