/*
 * Drives the screenshot preview sheet and the capture settings sheet the way a user would, by
 * clicks and keys, and sometimes by direct method calls. Each preview test starts from a picture
 * written into a scratch folder, builds a sheet on that file and waits for it to load. The sheet
 * reports back through two callbacks that fill the fixture's `cancels` and `sends`, so a test can
 * tell what was reported and how often. Several tests change the file on disk under the sheet and
 * expect its buttons to follow.
 */
#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/SettingsToggle.h"
#include "Tessarin/Design/SidebarSwitch.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Screenshots/Preview/ScreenshotPreview.h"
#include "Tessarin/Screenshots/Preview/ScreenshotSettingsView.h"
#include "Tessarin/Screenshots/Results/ScreenshotPictureView.h"
#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/AppearanceSwitchCases.h"
#include "tests/support/InkStrength.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

// Runs the event loop between checks, so that timers and queued work can make the condition true.
// The condition is tested before the deadline: one that already holds returns without running any
// event. Gives up with false after 10 seconds.
bool waitUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

class ScreenshotPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(QColor(200, 60, 40));
        const auto written = TemporaryScreenshotFolder::write(image, scratch.filePath(QStringLiteral("shots")));
        // A fatal failure in SetUp keeps the test body from running, so no test sees an empty
        // `url`.
        ASSERT_TRUE(written);
        url = *written;
        // The clipboard is shared by the whole process; a picture left there by an earlier test
        // could otherwise satisfy the check on the PNG data.
        QApplication::clipboard()->clear();
    }
    std::unique_ptr<ScreenshotPreview> makePreview()
    {
        // Both callbacks write into the fixture through `this`. The sheet is held by a local of
        // the test body, so it is destroyed before the members it writes to.
        auto preview = std::make_unique<ScreenshotPreview>(
            url, [this] { ++cancels; }, [this](QUrl sent) { sends.append(sent); });
        preview->show();
        // Shortcuts reach the active window only.
        QApplication::setActiveWindow(preview.get());
        waitLoaded(*preview);
        return preview;
    }
    // The assertion returns from this helper only: after a timeout the test goes on, and its own
    // checks on the sheet have to fail.
    static void waitLoaded(ScreenshotPreview& preview)
    {
        // The spy is set up before `isLoading()` is asked, so a signal sent from then on is
        // recorded. A sheet that has already finished sends no further signal, hence the question
        // before the wait.
        QSignalSpy loaded(&preview, &ScreenshotPreview::pictureLoaded);
        if (preview.isLoading()) {
            ASSERT_TRUE(loaded.wait(10000));
        }
    }
    // Gives an empty array when the file can't be opened, as while it is moved away.
    QByteArray fileBytes() const
    {
        QFile file(url.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempFolder scratch;
    QUrl url;
    int cancels = 0;
    QList<QUrl> sends;
};

TEST_F(ScreenshotPreviewTest, CopyPutsThePNGOnTheClipboard)
{
    auto preview = makePreview();
    ASSERT_TRUE(preview->hasPicture());
    EXPECT_TRUE(preview->pictureView()->isVisible());
    EXPECT_EQ(preview->copyButton()->text(), QStringLiteral("复制"));
    EXPECT_TRUE(preview->copyFailedLabel()->isHidden());
    EXPECT_EQ(preview->copyButton()->shortcut(), QKeySequence(QKeySequence::Copy));
    preview->copyButton()->click();
    EXPECT_TRUE(preview->copied());
    EXPECT_EQ(preview->copyButton()->text(), QStringLiteral("已复制"));
    const QMimeData* held = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->data(QStringLiteral("image/png")), fileBytes());
    EXPECT_TRUE(sends.isEmpty());
    EXPECT_EQ(cancels, 0);
}

TEST_F(ScreenshotPreviewTest, CopyOfAFileGoneMeanwhileFailsAndARetrySucceeds)
{
    auto preview = makePreview();
    // Read before the move, because `fileBytes()` finds nothing at `url` afterwards; the last
    // check compares the clipboard with these bytes.
    const QByteArray bytes = fileBytes();
    // Moved away between the view's last read and the click.
    const QString aside = url.toLocalFile() + QStringLiteral(".aside");
    // Renamed and not deleted, so that the very same bytes can come back for the retry.
    ASSERT_TRUE(QFile::rename(url.toLocalFile(), aside));
    preview->copy();
    // No events run between the copy and these checks, so the failure has to show as soon as
    // `copy()` returns.
    EXPECT_TRUE(preview->copyFailed());
    EXPECT_FALSE(preview->copied());
    EXPECT_FALSE(preview->copyFailedLabel()->isHidden());
    EXPECT_EQ(preview->copyFailedLabel()->text(), QStringLiteral("复制失败，请重试"));
    EXPECT_EQ(preview->copyButton()->text(), QStringLiteral("复制"));
    // The view reads the file again: unreadable now, so copy and send are off.
    ASSERT_TRUE(waitUntil([&] { return !preview->hasPicture() && !preview->isLoading(); }));
    EXPECT_TRUE(preview->unreadableView()->isVisible());
    EXPECT_EQ(preview->unreadableView()->titleLabel()->text(), QStringLiteral("无法读取截图"));
    EXPECT_FALSE(preview->copyButton()->isEnabled());
    EXPECT_FALSE(preview->sendButton()->isEnabled());
    EXPECT_TRUE(preview->cancelButton()->isEnabled());

    // Back again: readable, and a copy clears the failure.
    ASSERT_TRUE(QFile::rename(aside, url.toLocalFile()));
    // Nothing here asks the sheet to reload. The wait ends only if it notices by itself, while
    // events run, that the file is back.
    ASSERT_TRUE(waitUntil([&] { return preview->hasPicture() && !preview->isLoading(); }));
    preview->copyButton()->click();
    EXPECT_TRUE(preview->copied());
    EXPECT_TRUE(preview->copyFailedLabel()->isHidden());
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), bytes);
}

TEST_F(ScreenshotPreviewTest, SendReportsOnceAndLocksTheSheet)
{
    auto preview = makePreview();
    preview->sendButton()->click();
    // Called directly, since a click on the disabled button would not reach the sheet. The second
    // call must add nothing: `sends` still holds one entry.
    preview->send();
    EXPECT_EQ(sends, QList<QUrl>{url});
    EXPECT_TRUE(preview->sending());
    EXPECT_EQ(preview->sendButton()->text(), QStringLiteral("发送中…"));
    EXPECT_FALSE(preview->sendButton()->isEnabled());
    EXPECT_FALSE(preview->copyButton()->isEnabled());
    EXPECT_FALSE(preview->cancelButton()->isEnabled());
    // Escape and the window's close do nothing while sending.
    QTest::keyClick(preview.get(), Qt::Key_Escape);
    preview->close();
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())); // the sheet never deletes the file
}

// Escape, closing the window and the button each report a cancel, and an earlier report does not
// silence a later one: the count goes 1, 2, 3 on the same sheet. Whoever supplies the callback
// must therefore expect more than one call.
TEST_F(ScreenshotPreviewTest, EscapeAndCloseCancel)
{
    auto preview = makePreview();
    QTest::keyClick(preview.get(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    preview->close();
    EXPECT_EQ(cancels, 2);
    preview->cancelButton()->click();
    EXPECT_EQ(cancels, 3);
    EXPECT_TRUE(sends.isEmpty());
}

TEST_F(ScreenshotPreviewTest, AFileThatIsNoPictureCannotBeCopiedOrSent)
{
    QFile file(url.toLocalFile());
    // Overwrites the picture in place before the sheet exists, so the very first load meets the
    // bad content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a png");
    // QFile buffers its writes; closing puts the bytes on disk before the sheet reads them.
    file.close();
    auto preview = makePreview();
    EXPECT_FALSE(preview->hasPicture());
    EXPECT_TRUE(preview->unreadableView()->isVisible());
    EXPECT_FALSE(preview->copyButton()->isEnabled());
    EXPECT_FALSE(preview->sendButton()->isEnabled());
    // Both methods are called past their disabled buttons. Without a picture a copy does nothing
    // at all, so neither the copied nor the failed state may be set.
    preview->send();
    preview->copy();
    EXPECT_TRUE(sends.isEmpty());
    EXPECT_FALSE(preview->copied() || preview->copyFailed());
}

// The title is drawn in the primary colour of the appearance the sheet is shown in, also when it
// switches while the sheet is open (the light black is nearly invisible on the dark sheet).
TEST_F(ScreenshotPreviewTest, TheTitleTakesThePrimaryColourOfTheAppearanceShown)
{
    AppearanceRestore restore;
    for (const AppearanceSwitchCase& c : appearanceSwitchCases) {
        SCOPED_TRACE(c.name);
        // The sheet is built under one appearance and shown under another, so a colour fixed at
        // construction would be the wrong one by the time of the grab.
        switchAppearance(c.madeIn);
        auto preview = makePreview();
        switchAppearance(c.shownIn);
        QList<const QLabel*> title;
        for (const QLabel* label : preview->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("截图预览"))
                title.append(label);
        // The label is found by its text, and exactly one must match; with an empty list there
        // would be no title to check for ink.
        ASSERT_EQ(title.size(), 1);
        expectInkedIn(preview->grab().toImage(), preview.get(), title, DesignTokens::primaryLabel().resolve(c.shownIn));
    }
}

TEST(ScreenshotSettingsView, SwitchWritesTheHidingPreference)
{
    TempFolder scratch;
    QSettings settings(scratch.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    AppPreferences preferences(&settings, std::nullopt);
    ScreenshotSettingsView sheet(&preferences);
    sheet.show();
    EXPECT_EQ(sheet.width(), ScreenshotSettingsView::sheetWidth);
    // The settings file is new and empty, so this is the default of the preference: off.
    EXPECT_FALSE(sheet.hideWindowToggle()->isOn());
    sheet.hideWindowToggle()->toggle()->click();
    EXPECT_TRUE(preferences.values().hideScreenshotWindow);
    // Stored at once: a fresh read of the record has it.
    EXPECT_TRUE(AppPreferences(&settings, std::nullopt).values().hideScreenshotWindow);
    // A change made elsewhere (the general page) shows here.
    preferences.update([](AppPreferenceValues& v) { v.hideScreenshotWindow = false; });
    // No events run after the update, so the sheet has to follow the preferences synchronously.
    EXPECT_FALSE(sheet.hideWindowToggle()->isOn());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
} // namespace tessarin::test
