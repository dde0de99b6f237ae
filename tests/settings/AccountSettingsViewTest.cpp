/*
 * Exercises the account page against a real model whose server, authenticator and notifications
 * are fakes. Each test opens the page, clicks a control, answers the question box that appears and
 * then checks both the page and what the fakes recorded. Operations go on after the click, so the
 * tests wait until the page is no longer busy before they look at results. Tests about a signed-in
 * account call registerReady first, and those that need storage figures wait for the measurement.
 * Work on the thread pool can be held back to look at the page in between.
 */
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/SettingsToggle.h"
#include "Tessarin/Design/SidebarSwitch.h"
#include "Tessarin/Model/LockArming.h"
#include "Tessarin/Model/SessionServiceErrors.h"
#include "Tessarin/Preferences/AppInterfaceLanguage.h"
#include "Tessarin/Settings/AccountDeregisterDialog.h"
#include "Tessarin/Settings/AccountSettingsView.h"
#include "Tessarin/Settings/AccountStorageSheet.h"
#include "Tessarin/Settings/SettingsView.h"
#include "Tessarin/Settings/SettingsWindow.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/model/ModelFixture.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/ThreadPoolHold.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace tessarin::test {
namespace {

// The button of a question or notice whose text is `text`.
QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    // Compares the text as shown, so the callers depend on the wording of the buttons. The first
    // match wins, and null means that the box offers no such button.
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

class AccountSettingsViewTest : public ModelFixture {
protected:
    void SetUp() override
    {
        // The model is started without an account, so a test begins in the onboarding phase until
        // it registers one.
        makeModel();
        runTask(model->start());
    }
    void TearDown() override
    {
        // The page holds a bare pointer to the model, so it goes first, together with whatever it
        // left for deferred deletion. Only then may the base fixture take the model down.
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ModelFixture::TearDown();
    }
    AccountSettingsView* open()
    {
        page = std::make_unique<AccountSettingsView>(&s.preferences, model.get(), nullptr);
        page->resize(600, 900);
        page->show();
        return page.get();
    }
    // The figures are gathered on the thread pool and are empty until then; call this before
    // dereferencing usage().
    bool measured() { return waitUntil([&] { return page->usage().has_value(); }); }
    // An ASSERT in a helper leaves only the helper. A missing box or button is recorded as a
    // failure, but the calling test carries on with its next line.
    void confirm(QMessageBox* box, const QString& action)
    {
        ASSERT_TRUE(box);
        QAbstractButton* button = buttonNamed(box, action);
        ASSERT_TRUE(button) << action.toStdString();
        button->click();
    }
    // Call it after the confirming click. The page is busy from that click on, so an idle page
    // here means the operation has ended, whether it succeeded or failed.
    void waitIdle() { ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); })); }
    const AppPreferenceValues& values() const { return s.preferences.values(); }

    SettingsSurroundings s;
    std::unique_ptr<AccountSettingsView> page;
};

TEST_F(AccountSettingsViewTest, EachSwitchWritesItsOwnPreferenceAndFollowsTheRecord)
{
    open();
    // Each row ties a switch to the one member it has to write, so two switches wired to each
    // other's fields would not pass.
    expectTogglesWriteTheirFields(
        s.preferences,
        {{"local authentication", page->localAuthenticationToggle(), &AppPreferenceValues::requireLocalAuthentication},
         {"preserve history", page->preserveHistoryToggle(), &AppPreferenceValues::preserveHistoryOnLogout},
         {"automatic downloads", page->automaticDownloadsToggle(), &AppPreferenceValues::automaticFileDownloads},
         {"viewed elsewhere", page->viewedElsewhereToggle(), &AppPreferenceValues::downloadViewedElsewhere},
         {"original images", page->originalImagesToggle(), &AppPreferenceValues::sendOriginalImages}});
}

// Turned on, the switch locks the next start: it turns on only once the login password that
// will unlock was accepted, and otherwise stays off and says why.
TEST_F(AccountSettingsViewTest, LocalAuthenticationTurnsOnOnlyOnceTheLoginPasswordUnlocks)
{
    open();
    authenticator->refusal = QStringLiteral("这个系统账号现在不能用来解锁");
    bool kept = false;
    // The callback marks the moment the lock is really armed: it must not have run after the
    // refusal and must have run after the password was accepted.
    page->setLockArming(std::make_shared<LockArming>(authenticator, [&] { kept = true; }));
    SettingsToggle* toggle = page->localAuthenticationToggle();
    QTest::mouseClick(toggle->toggle(), Qt::LeftButton);
    // The answer comes back later, so the test waits for the alert before it looks at the switch.
    ASSERT_TRUE(waitUntil([&] { return page->errorAlert() != nullptr; }));
    // The text joins two parts: the reason the authenticator gave, then the page's own sentence on
    // when it locks.
    EXPECT_EQ(page->errorAlert()->informativeText(),
              QStringLiteral("这个系统账号现在不能用来解锁。只有能用系统登录密码解锁时才会锁定。"));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(values().requireLocalAuthentication);
    EXPECT_FALSE(kept);

    // Without a refusal the fake accepts, so the same click now goes through.
    authenticator->refusal.reset();
    QTest::mouseClick(toggle->toggle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return values().requireLocalAuthentication; }));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(kept);
    // One question for the refused attempt and one for the accepted one. The count has to stay at
    // two below, where the switch goes off and on again.
    EXPECT_EQ(authenticator->reasons.size(), 2);
    // Off and on again in the same run: no second question.
    QTest::mouseClick(toggle->toggle(), Qt::LeftButton);
    QTest::mouseClick(toggle->toggle(), Qt::LeftButton);
    EXPECT_TRUE(values().requireLocalAuthentication);
    EXPECT_EQ(authenticator->reasons.size(), 2);
}

TEST_F(AccountSettingsViewTest, TheSizeLimitFollowsAutomaticDownloadsAndIsClampedOnReturn)
{
    open();
    // A value the test chose itself, so that it can be recognised in the field once downloads are
    // off: the field is disabled but keeps its number.
    s.preferences.update([](AppPreferenceValues& v) { v.downloadLimitMB = 25; });
    QTest::mouseClick(page->automaticDownloadsToggle()->toggle(), Qt::LeftButton);
    ASSERT_FALSE(values().automaticFileDownloads);
    EXPECT_FALSE(page->sizeField()->isEnabled());
    EXPECT_FALSE(page->sizeStepper()->isEnabled());
    EXPECT_EQ(page->sizeField()->text(), QStringLiteral("25"));
    QTest::mouseClick(page->automaticDownloadsToggle()->toggle(), Qt::LeftButton);
    EXPECT_TRUE(page->sizeField()->isEnabled());

    // The range is 1 to 1024: 2000 comes down to 1024, 0 and -3 come up to 1, and 300 lies inside
    // and stays.
    const std::pair<const char*, int> typed[] = {{"2000", 1024}, {"0", 1}, {"-3", 1}, {"300", 300}};
    for (const auto& [text, clamped] : typed) {
        page->sizeField()->clear();
        QTest::keyClicks(page->sizeField(), QString::fromLatin1(text));
        EXPECT_EQ(values().downloadLimitMB, QString::fromLatin1(text).toInt()) << text; // as typed until Return
        QTest::keyClick(page->sizeField(), Qt::Key_Return);
        EXPECT_EQ(values().downloadLimitMB, clamped) << text;
        EXPECT_EQ(page->sizeField()->text(), QString::number(clamped)) << text;
    }
    // The submit also brings a font step from elsewhere back into its range.
    s.preferences.update([](AppPreferenceValues& v) { v.fontStep = 9; });
    // Return is pressed in the size field, yet step 9 comes back as 7, so the submit clamps the
    // record beyond the field it was pressed in.
    QTest::keyClick(page->sizeField(), Qt::Key_Return);
    EXPECT_EQ(values().fontStep, 7);

    // The last accepted entry was 300, so one step up gives 301 in the record and in the field
    // alike.
    page->sizeStepper()->stepBy(1);
    EXPECT_EQ(values().downloadLimitMB, 301);
    EXPECT_EQ(page->sizeField()->text(), QStringLiteral("301"));
    page->sizeStepper()->setValue(1);
    // Already at the lower end, so a step down changes nothing.
    page->sizeStepper()->stepBy(-1);
    EXPECT_EQ(values().downloadLimitMB, 1);
}

TEST_F(AccountSettingsViewTest, TheHeaderShowsTheAccountAndOffersActionsOnlyWhenSignedIn)
{
    open();
    // The checks that follow describe a page without an account, so the phase is made certain
    // first.
    ASSERT_EQ(model->phase(), AppPhase::onboarding());
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("未登录"));
    EXPECT_TRUE(page->idLabel()->text().isEmpty());
    EXPECT_TRUE(page->logoutButton()->isHidden());
    EXPECT_FALSE(page->clearHistoryButton()->isEnabled());
    // Preferences and the storage sheet still work.
    EXPECT_TRUE(page->manageStorageButton()->isEnabled());
    EXPECT_TRUE(page->preserveHistoryToggle()->toggle()->isEnabled());

    // The page stays open while the account is created; the name, the id and the buttons have to
    // follow the model without a new page.
    registerReady();
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("ann"));
    EXPECT_EQ(page->idLabel()->text(), model->identity()->userID.shortHex());
    EXPECT_EQ(page->avatar()->name(), QStringLiteral("ann"));
    EXPECT_FALSE(page->logoutButton()->isHidden());
    EXPECT_TRUE(page->clearHistoryButton()->isEnabled());

    // Locking takes the account actions away again, although the account still exists.
    model->lock();
    EXPECT_TRUE(page->logoutButton()->isHidden());
    EXPECT_FALSE(page->clearHistoryButton()->isEnabled());
}

TEST_F(AccountSettingsViewTest, TheStorageRowShowsTheMeasuredTotal)
{
    registerReady();
    {
        // The hold has to be in place before the page opens. It keeps the measurement from
        // running, so the waiting text can be seen; at the end of the block the work is let go.
        const ThreadPoolHold measuring;
        open();
        EXPECT_EQ(page->storageSummary()->text(), QStringLiteral("正在统计…"));
    }
    ASSERT_TRUE(measured());
    const SettingsStorageUsage usage = *page->usage();
    EXPECT_GT(usage.databaseBytes, 0);
    // The row and the sheet show the same total, the sum of database, attachments and the rest.
    const qint64 total = usage.databaseBytes + usage.attachmentBytes + usage.otherBytes;
    // Sizes are written in the locale of the interface language preference, so the expected text
    // is built with that one and not with the system's.
    const QLocale shown = InterfaceLanguage::locale(values().interfaceLanguage);
    EXPECT_EQ(page->storageSummary()->text(),
              QStringLiteral("当前账号聊天数据与附件：") + AccountStorageSheet::byteCountText(total, shown));

    QTest::mouseClick(page->manageStorageButton(), Qt::LeftButton);
    AccountStorageSheet* sheet = page->storageSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->figures()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->databaseValue()->text(), AccountStorageSheet::byteCountText(usage.databaseBytes, shown));
    EXPECT_EQ(sheet->totalValue()->text(), AccountStorageSheet::byteCountText(total, shown));
    // Being the default button is what lets Return close the sheet in the next step.
    EXPECT_TRUE(sheet->doneButton()->isDefault());
    QTest::keyClick(sheet, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->storageSheet());
}

TEST_F(AccountSettingsViewTest, LogoutAsksFirstAndCallsTheModelOnlyOnConfirmation)
{
    registerReady();
    open();
    QTest::mouseClick(page->logoutButton(), Qt::LeftButton);
    ASSERT_TRUE(page->logoutConfirmation());
    // Only the ending is compared, as it is the part that depends on the history preference. Here
    // the preference is still on, and the text promises to keep the records.
    EXPECT_TRUE(page->logoutConfirmation()->informativeText().endsWith(QStringLiteral("保留本机账号与聊天记录，下次需点击登录。")));
    confirm(page->logoutConfirmation(), QStringLiteral("取消"));
    // Gives a logout started by mistake the chance to reach the fake before its list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake->logoutOptions.empty());

    // With the preference off, the same question has to end by announcing that the local history
    // is erased.
    QTest::mouseClick(page->preserveHistoryToggle()->toggle(), Qt::LeftButton);
    QTest::mouseClick(page->logoutButton(), Qt::LeftButton);
    EXPECT_TRUE(page->logoutConfirmation()->informativeText().endsWith(
        QStringLiteral("将清空本机聊天记录和草稿。收藏、朋友圈与对方的聊天记录保留。")));
    confirm(page->logoutConfirmation(), QStringLiteral("退出登录"));
    // Checked straight after the click with no event loop in between: the page has to be busy at
    // once, or a second action could slip in.
    EXPECT_TRUE(page->isBusy());
    // Nothing else can start meanwhile: every control of the page is off.
    for (QWidget* control : {static_cast<QWidget*>(page->manageStorageButton()),
                             static_cast<QWidget*>(page->preserveHistoryToggle()->toggle()),
                             static_cast<QWidget*>(page->sizeField()), static_cast<QWidget*>(page->clearHistoryButton())})
        EXPECT_FALSE(control->isEnabled());
    waitIdle();
    // A single entry shows that the cancelled question sent nothing, and the ordinary logout
    // carries no consent to deregister.
    ASSERT_EQ(fake->logoutOptions.size(), 1u);
    EXPECT_FALSE(fake->logoutOptions[0].confirmDeregister);
    EXPECT_EQ(model->phase(), AppPhase::relogin()); // the model's own preference decides the history

    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("未登录"));
}

TEST_F(AccountSettingsViewTest, OnTheLastDeviceOnlyTheExactAccountNameDeregisters)
{
    registerReady();
    open();
    // The fake throws this for each logout until it is cleared, but still records the attempt, so
    // the counts below include failed ones.
    fake->logoutError = std::make_exception_ptr(LogoutError::lastDevice());
    QTest::mouseClick(page->logoutButton(), Qt::LeftButton);
    confirm(page->logoutConfirmation(), QStringLiteral("退出登录"));
    waitIdle();
    AccountDeregisterDialog* alert = page->deregisterAlert();
    ASSERT_TRUE(alert);
    // Being the last device is a question for the user, not an error, so the general alert must
    // stay away.
    EXPECT_FALSE(page->errorAlert());
    EXPECT_TRUE(alert->nameField()->text().isEmpty());
    // Other case, a trailing blank, nothing and a mere beginning all leave the button off: the
    // name is neither trimmed nor folded.
    for (const char* wrong : {"Ann", "ann ", "", "an"}) {
        alert->nameField()->setText(QString::fromLatin1(wrong));
        EXPECT_FALSE(alert->deregisterButton()->isEnabled()) << wrong;
    }
    alert->cancelButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fake->logoutOptions.size(), 1u);

    // Asked again, the alert starts empty; the exact name deregisters.
    QTest::mouseClick(page->logoutButton(), Qt::LeftButton);
    confirm(page->logoutConfirmation(), QStringLiteral("退出登录"));
    waitIdle();
    alert = page->deregisterAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->nameField()->text().isEmpty());
    alert->nameField()->setText(QStringLiteral("ann"));
    ASSERT_TRUE(alert->deregisterButton()->isEnabled());
    // The error has to be cleared before the click, or the confirmed attempt would be turned down
    // like the first two.
    fake->logoutError = nullptr;
    alert->deregisterButton()->click();
    waitIdle();
    // Two attempts stopped by the error and the confirmed one make three; only the last is checked
    // for the consent flag.
    ASSERT_EQ(fake->logoutOptions.size(), 3u);
    EXPECT_TRUE(fake->logoutOptions.back().confirmDeregister);
    EXPECT_EQ(model->phase(), AppPhase::relogin());
}

// Only the server says this device is gone: erasing its keys is asked about, naming the loss.
TEST_F(AccountSettingsViewTest, ADeviceOnlyTheServerCallsGoneIsErasedOnlyOnceTheUserAccepts)
{
    registerReady();
    open();
    fake->logoutError = std::make_exception_ptr(LogoutError::goneUnconfirmed());
    QTest::mouseClick(page->logoutButton(), Qt::LeftButton);
    confirm(page->logoutConfirmation(), QStringLiteral("退出登录"));
    waitIdle();
    QMessageBox* question = page->goneDeviceConfirmation();
    ASSERT_TRUE(question);
    EXPECT_FALSE(page->errorAlert());
    // Each of the two special answers has its own dialog, and this one must not ask for the
    // account name.
    EXPECT_FALSE(page->deregisterAlert());
    EXPECT_EQ(question->text(), QStringLiteral("删除本机的账号密钥？"));
    EXPECT_TRUE(question->informativeText().contains(QStringLiteral("唯一的设备"))) << question->informativeText().toStdString();
    confirm(question, QStringLiteral("取消"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fake->logoutOptions.size(), 1u);
    // Cancelling leaves the account signed in, with no second logout sent.
    EXPECT_EQ(model->phase(), AppPhase::ready());

    QTest::mouseClick(page->logoutButton(), Qt::LeftButton);
    confirm(page->logoutConfirmation(), QStringLiteral("退出登录"));
    waitIdle();
    fake->logoutError = nullptr;
    confirm(page->goneDeviceConfirmation(), QStringLiteral("删除密钥并退出"));
    waitIdle();
    ASSERT_EQ(fake->logoutOptions.size(), 3u);
    // The consent given here is its own flag. Accepting the loss of the keys must not pass as
    // consent to deregister the account.
    EXPECT_TRUE(fake->logoutOptions.back().confirmGoneDevice);
    EXPECT_FALSE(fake->logoutOptions.back().confirmDeregister);
    EXPECT_EQ(model->phase(), AppPhase::relogin());
}

TEST_F(AccountSettingsViewTest, AFailedOperationShowsItsErrorAndLeavesThePageUsable)
{
    registerReady();
    open();
    // The figures have to exist now, since they are copied further down and compared after the
    // failed clearing.
    ASSERT_TRUE(measured());
    fake->logoutError = std::make_exception_ptr(LogoutError::needsNetwork());
    QTest::mouseClick(page->logoutButton(), Qt::LeftButton);
    confirm(page->logoutConfirmation(), QStringLiteral("退出登录"));
    waitIdle();
    ASSERT_TRUE(page->errorAlert());
    EXPECT_EQ(page->errorAlert()->text(), QStringLiteral("操作未完成"));
    EXPECT_EQ(page->errorAlert()->informativeText(), QStringLiteral("连不上服务器，无法安全退出，请联网后重试"));
    EXPECT_EQ(model->phase(), AppPhase::ready());
    EXPECT_TRUE(page->isEnabled());
    EXPECT_TRUE(page->clearHistoryButton()->isEnabled());
    confirm(page->errorAlert(), QStringLiteral("好"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->errorAlert());

    // Clearing fails once the store is gone: its own description, the old figures kept.
    const SettingsStorageUsage before = *page->usage();
    // With the store closed, clearing has nothing to work on and fails with an error that brings
    // its own text.
    model->store().close();
    QTest::mouseClick(page->clearHistoryButton(), Qt::LeftButton);
    confirm(page->clearConfirmation(), QStringLiteral("清空聊天记录"));
    waitIdle();
    ASSERT_TRUE(page->errorAlert());
    EXPECT_FALSE(page->errorAlert()->informativeText().isEmpty());
    // This is the general wording; the alert has to show the more exact description.
    EXPECT_NE(page->errorAlert()->informativeText(), QStringLiteral("操作未完成，请重试。"));
    EXPECT_EQ(*page->usage(), before);
    // Notifications stay untouched when the clearing itself failed.
    EXPECT_EQ(notifications->clearAllCalls, 0);
}

TEST_F(AccountSettingsViewTest, ClearingAndCleaningUpAskFirstThenMeasureAgain)
{
    // Fixed at the start because the sizes below are compared as text, and their unit depends on
    // the language.
    s.preferences.update([](AppPreferenceValues& v) { v.interfaceLanguage = AppInterfaceLanguage::simplifiedChinese; });
    registerReady();
    open();
    ASSERT_TRUE(measured());
    QTest::mouseClick(page->clearHistoryButton(), Qt::LeftButton);
    confirm(page->clearConfirmation(), QStringLiteral("取消"));
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications->clearAllCalls, 0);
    QTest::mouseClick(page->clearHistoryButton(), Qt::LeftButton);
    confirm(page->clearConfirmation(), QStringLiteral("清空聊天记录"));
    waitIdle();
    EXPECT_EQ(notifications->clearAllCalls, 1);

    QTest::mouseClick(page->manageStorageButton(), Qt::LeftButton);
    AccountStorageSheet* sheet = page->storageSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->cleanupResultLabel()->isHidden());
    QTest::mouseClick(sheet->cleanupButton(), Qt::LeftButton);
    confirm(sheet->cleanupConfirmation(), QStringLiteral("取消"));
    QTest::mouseClick(sheet->cleanupButton(), Qt::LeftButton);
    {
        // Holds the cleanup back so that the disabled button can be seen; once the block ends the
        // work runs and waitIdle can finish.
        const ThreadPoolHold cleaning;
        confirm(sheet->cleanupConfirmation(), QStringLiteral("清理"));
        EXPECT_FALSE(sheet->cleanupButton()->isEnabled());
    }
    waitIdle();
    EXPECT_TRUE(sheet->cleanupButton()->isEnabled());
    EXPECT_FALSE(sheet->cleanupResultLabel()->isHidden());
    EXPECT_EQ(sheet->cleanupResultLabel()->text(), QStringLiteral("已释放 0 字节"));

    // A switch of the interface language rewrites the sizes already on show in its locale.
    s.preferences.update([](AppPreferenceValues& v) { v.interfaceLanguage = AppInterfaceLanguage::english; });
    const QLocale english(QStringLiteral("en_US"));
    // Only the size changes to "0 bytes". The sentence around it stays as it was, since the locale
    // is applied to the figure alone.
    EXPECT_EQ(sheet->cleanupResultLabel()->text(), QStringLiteral("已释放 0 bytes"));
    const SettingsStorageUsage usage = *page->usage();
    const qint64 total = usage.databaseBytes + usage.attachmentBytes + usage.otherBytes;
    EXPECT_EQ(sheet->totalValue()->text(), AccountStorageSheet::byteCountText(total, english));
    EXPECT_EQ(page->storageSummary()->text(),
              QStringLiteral("当前账号聊天数据与附件：") + AccountStorageSheet::byteCountText(total, english));
}

TEST_F(AccountSettingsViewTest, TheSettingsWindowGivesThePageTheModel)
{
    registerReady();
    SettingsWindow::Sources sources;
    // The window gets a function and not the model itself, so the model is looked up when it is
    // asked for.
    sources.model = [this] { return model.get(); };
    sources.preferences = &s.preferences;
    SettingsWindow window(std::move(sources));
    // The cast gives null for another type, so the two checks also prove that the window opens on
    // the account page.
    auto* view = qobject_cast<SettingsView*>(window.content());
    ASSERT_TRUE(view);
    auto* shown = qobject_cast<AccountSettingsView*>(view->currentPage());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->nameLabel()->text(), QStringLiteral("ann"));
    EXPECT_TRUE(shown->accountActionsAvailable());
}

} // namespace
} // namespace tessarin::test
