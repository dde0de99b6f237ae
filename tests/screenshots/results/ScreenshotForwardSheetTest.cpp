/*
 * Tests the sheet that forwards one screenshot to several conversations, using real clicks and
 * keys against a reference server. A test opens the sheet with makeSheet, ticks rows with tap,
 * starts the run and lets waitRun spin the event loop until it is finished. The outcome is read
 * from the sheet's labels and selection, from the two callback counters and from the images that
 * reach the receivers. The last test compares the colours of drawn labels after a switch of
 * appearance.
 */
#include "tests/screenshots/results/ScreenshotResultsFixture.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/AppearanceSwitchCases.h"
#include "tests/support/InkStrength.h"
#include "tests/support/ShownText.h"

#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Screenshots/Forward/ScreenshotForwardSheet.h"
#include "Tessarin/Screenshots/Preview/ScreenshotSettingsView.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace tessarin::test {
namespace {

// Adds the sheet and its helpers to the signed-in accounts. The callbacks passed to the sheet only
// count, so closing it and removing the file are left to no one here.
class ScreenshotForwardSheetTest : public ScreenshotResultsFixture {
protected:
    // Returns a shown sheet whose preview has either loaded or failed, so tests need not wait for
    // it. An empty url stands for the fixture's screenshot.
    std::unique_ptr<ScreenshotForwardSheet> makeSheet(QUrl url = {})
    {
        auto sheet = std::make_unique<ScreenshotForwardSheet>(
            ann.model.get(), nullptr, url.isEmpty() ? screenshot : url, [this] { ++cancels; }, [this] { ++sentReports; });
        sheet->show();
        QSignalSpy ready(sheet.get(), &ScreenshotForwardSheet::previewReady);
        // A preview that is already settled would not signal again, so the wait is skipped in that
        // case.
        if (!sheet->previewLoaded() && !sheet->previewFailed()) {
            EXPECT_TRUE(ready.wait(10000));
        }
        return sheet;
    }
    // Taps the listed row of that conversation.
    static void tap(ScreenshotForwardSheet& sheet, const ConversationID& id)
    {
        // Rows of the list and entries of filteredConversations share their index, which is how
        // the ID is turned into a place to click. A conversation hidden by the search has no row
        // and is reported as a failure.
        QAbstractItemModel* rows = sheet.list()->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row, 0);
            if (sheet.filteredConversations()[size_t(row)].convID == id) {
                const QRect box = sheet.list()->visualRect(index);
                QTest::mouseClick(sheet.list()->viewport(), Qt::LeftButton, {}, box.center());
                return;
            }
        }
        ADD_FAILURE() << "no row for " << id.hex().toStdString();
    }
    // Reads the state a row exposes to assistive technology, such as 已选择 or 已发送. Unlike tap, it
    // returns an empty string without complaint when the row is not listed.
    static QString rowValue(ScreenshotForwardSheet& sheet, const ConversationID& id)
    {
        QAbstractItemModel* rows = sheet.list()->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (sheet.filteredConversations()[size_t(row)].convID == id)
                return rows->index(row, 0).data(Qt::AccessibleDescriptionRole).toString();
        }
        return {};
    }
    // The spy sees only signals sent after it is made, so call this right after starting a run,
    // before events are processed. A timeout ends only this helper; the test itself goes on.
    static void waitRun(ScreenshotForwardSheet& sheet)
    {
        QSignalSpy finished(&sheet, &ScreenshotForwardSheet::runFinished);
        ASSERT_TRUE(finished.wait(30000));
    }

    // Count how often the sheet asked to be cancelled and how often it reported that everything
    // was sent.
    int cancels = 0;
    int sentReports = 0;
};

TEST_F(ScreenshotForwardSheetTest, TickingTwoSendsToBothOneAfterTheOther)
{
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("已选择 0 个会话"));
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("发送"));
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    tap(*sheet, bobChat);
    tap(*sheet, carolChat);
    EXPECT_EQ(rowValue(*sheet, bobChat), QStringLiteral("已选择"));
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("已选择 2 个会话"));
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("发送（2）"));
    ASSERT_TRUE(sheet->sendButton()->isEnabled());

    // Return reaches the send button without a click on it. The checks that follow need no event
    // loop, so the sheet must enter its sending state at once.
    QTest::keyClick(sheet.get(), Qt::Key_Return); // the default button
    EXPECT_TRUE(sheet->selection().isSending());
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("发送中…"));
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    // In name order: bob first.
    EXPECT_EQ(sheet->progressLabel()->text(), QStringLiteral("正在发送给 bob…"));
    EXPECT_TRUE(sheet->progressLabel()->isVisible());
    // Rows and Escape do nothing while the run goes.
    tap(*sheet, bobChat);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 0);
    // A tap that got through would have unticked bob.
    EXPECT_TRUE(sheet->selection().isSelected(bobChat));

    waitRun(*sheet);
    // One report for the whole run, not one for each conversation.
    EXPECT_EQ(sentReports, 1);
    EXPECT_EQ(sheet->selection().successfulIDs(), (QSet<ConversationID>{bobChat, carolChat}));
    // Still shown, it has nothing left to send.
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("完成"));
    EXPECT_EQ(sheet->cancelButton()->text(), QStringLiteral("关闭"));
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("已发送 2 个会话，待发送 0 个"));
    EXPECT_EQ(rowValue(*sheet, carolChat), QStringLiteral("已发送"));
    // With nothing left to send, send only reports completion again: the count goes from 1 to 2,
    // while each friend still receives a single image.
    sheet->send();
    EXPECT_EQ(sentReports, 2);
    // The run ends on the sender's side, so the arrival at the receivers is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return imagesReceived(bob) == 1 && imagesReceived(carol) == 1; }, 30000));
    EXPECT_TRUE(exists(screenshot)); // the presenter deletes the file, not the sheet
}

TEST_F(ScreenshotForwardSheetTest, AFailedSendIsMarkedAndTheRetryGoesOnlyThere)
{
    auto sheet = makeSheet();
    // Ticked in the opposite order on purpose: the refusal below still hits bob, because the run
    // goes by name and not by the order of ticks.
    tap(*sheet, carolChat);
    tap(*sheet, bobChat);
    refuseNextUpload(); // bob's, the first in name order
    sheet->sendButton()->click();
    waitRun(*sheet);
    // A run with any failure does not report completion, although carol's image went out.
    EXPECT_EQ(sentReports, 0);
    EXPECT_EQ(sheet->selection().failedIDs(), QSet<ConversationID>{bobChat});
    EXPECT_EQ(sheet->selection().successfulIDs(), QSet<ConversationID>{carolChat});
    EXPECT_FALSE(sheet->failureLabel()->isHidden());
    EXPECT_EQ(sheet->failureLabel()->text(), QStringLiteral("发送失败：bob"));
    EXPECT_EQ(textAsShown(sheet->failureLabel()->toolTip()), QStringLiteral("bob"));
    // The failed conversation stays ticked and counts as waiting, which is why one is sent and one
    // is still to go.
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("已发送 1 个会话，待发送 1 个"));
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("重试发送（1）"));
    EXPECT_EQ(sheet->cancelButton()->text(), QStringLiteral("关闭"));
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    // The model said why in its banner.
    ASSERT_TRUE(ann.model->banner());
    EXPECT_TRUE(ann.model->banner()->text.startsWith(QStringLiteral("发送「截图.png」失败：")));
    // A sent row is locked.
    tap(*sheet, carolChat);
    // Had the tap worked, carol would be unticked, and could be ticked again and sent to twice.
    EXPECT_TRUE(sheet->selection().isSelected(carolChat));
    EXPECT_EQ(rowValue(*sheet, carolChat), QStringLiteral("已发送"));

    // Unticked, the failure leaves the footer and the count; ticked again, it is back.
    tap(*sheet, bobChat);
    EXPECT_TRUE(sheet->failureLabel()->isHidden());
    // With bob unticked nothing is waiting, so the button offers to finish instead of to retry.
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("完成"));
    EXPECT_TRUE(sheet->selection().isFailed(bobChat)); // the row still says so
    tap(*sheet, bobChat);
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("重试发送（1）"));

    // The refusal covered one upload only, so this attempt gets through. Carol is already among
    // the successful ones and is passed over.
    sheet->sendButton()->click();
    EXPECT_EQ(sheet->progressLabel()->text(), QStringLiteral("正在发送给 bob…"));
    waitRun(*sheet);
    // The first report comes now, once no failure is left.
    EXPECT_EQ(sentReports, 1);
    EXPECT_TRUE(sheet->selection().failedIDs().isEmpty());
    EXPECT_TRUE(sheet->failureLabel()->isHidden());
    // Nobody got it twice.
    ASSERT_TRUE(waitUntil([&] { return imagesReceived(bob) == 1 && imagesReceived(carol) == 1; }, 30000));
    EXPECT_EQ(imagesReceived(carol), 1);
}

TEST_F(ScreenshotForwardSheetTest, SearchFiltersByTitle)
{
    auto sheet = makeSheet();
    struct Case {
        const char* query;
        std::vector<ConversationID> listed;
    };
    // The query is trimmed and compared without regard to case: " bo " finds bob and "CAR" finds
    // carol. Whitespace alone counts as no query and lists everyone.
    const std::vector<Case> cases{
        {"", {bobChat, carolChat}},
        {" \n\t ", {bobChat, carolChat}},
        {"CAR", {carolChat}},
        {" bo ", {bobChat}},
        {"zz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        sheet->searchField()->lineEdit()->setText(QString::fromUtf8(c.query));
        std::vector<ConversationID> listed;
        for (const ConversationRecord& r : sheet->filteredConversations())
            listed.push_back(r.convID);
        // Both sides are sorted by hex, so the comparison is about which conversations are listed
        // and not about their order.
        std::sort(listed.begin(), listed.end(), [](auto& a, auto& b) { return a.hex() < b.hex(); });
        std::vector<ConversationID> expected = c.listed;
        std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.hex() < b.hex(); });
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(sheet->list()->model()->rowCount(), int(expected.size()));
        EXPECT_EQ(sheet->showsEmptyLine(), expected.empty());
    }
    EXPECT_EQ(sheet->emptyLabel()->text(), QStringLiteral("没有匹配的会话"));
    // A tick survives a search that hides its row.
    sheet->searchField()->lineEdit()->setText(QStringLiteral("bob"));
    // The selection is kept apart from the filtered rows, so the count and the send button still
    // include bob while only carol is listed.
    tap(*sheet, bobChat);
    sheet->searchField()->lineEdit()->setText(QStringLiteral("carol"));
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("已选择 1 个会话"));
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
}

TEST_F(ScreenshotForwardSheetTest, NoConversationsAndUnreadableFiles)
{
    // Dave is signed in but has befriended nobody, so his list is empty without any search, and
    // the text differs from the one for a search without matches.
    ChatInstallation dave;
    dave.open(server.baseUrl(), QStringLiteral("dave"));
    ScreenshotForwardSheet lonely(dave.model.get(), nullptr, screenshot, [] {}, [] {});
    EXPECT_TRUE(lonely.showsEmptyLine());
    EXPECT_EQ(lonely.emptyLabel()->text(), QStringLiteral("暂无可转发的会话"));

    // Must be done before the sheet is made, because the sheet reads the file when it opens. Ten
    // bytes hold little more than the PNG signature.
    QFile::resize(screenshot.toLocalFile(), 10); // a cut-off PNG
    auto sheet = makeSheet();
    EXPECT_TRUE(sheet->previewFailed());
    EXPECT_TRUE(sheet->unreadableView()->isVisible());
    EXPECT_EQ(sheet->unreadableView()->titleLabel()->text(), QStringLiteral("截图无法读取"));
    tap(*sheet, bobChat);
    // Rows can still be ticked, but an unreadable picture keeps the button disabled, and a direct
    // call to send starts nothing either. Only cancelling remains possible.
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    sheet->send();
    EXPECT_FALSE(sheet->selection().isSending());
    sheet->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
}

// The forward sheet and the screenshot settings draw their titles in the primary colour and
// their other texts in the secondary grey of the appearance they are shown in, also when it
// switches while they are open (the light black is nearly invisible on the dark sheet).
TEST_F(ScreenshotForwardSheetTest, TheTextsTakeTheColoursOfTheAppearanceShown)
{
    AppearanceRestore restore;
    // Finds a label by its exact text, so a changed wording shows up as a failure here. The
    // pointer is null in that case.
    const auto labelled = [](const QWidget& window, const QString& text) {
        for (const QLabel* label : window.findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        ADD_FAILURE() << "no label " << text.toStdString();
        return static_cast<const QLabel*>(nullptr);
    };
    // The windows are made in one appearance and drawn after switching to the other, so colours
    // fixed at construction would be caught.
    for (const AppearanceSwitchCase& c : appearanceSwitchCases) {
        SCOPED_TRACE(c.name);
        switchAppearance(c.madeIn);
        auto sheet = makeSheet();
        // Matches no conversation, which brings up the empty line so that its colour can be
        // checked as well.
        sheet->searchField()->lineEdit()->setText(QStringLiteral("没有这个会话"));
        ScreenshotSettingsView settings(nullptr);
        settings.show();
        switchAppearance(c.shownIn);
        // The expected colours are resolved for the appearance shown, not for the one the windows
        // were made in.
        const QColor primary = DesignTokens::primaryLabel().resolve(c.shownIn);
        const QColor secondary = DesignTokens::secondaryLabel().resolve(c.shownIn);
        // Grabbed once after the switch; the title and the secondary texts are both looked up in
        // this picture.
        const QImage drawn = sheet->grab().toImage();
        expectInkedIn(drawn, sheet.get(), {labelled(*sheet, QStringLiteral("转发截图"))}, primary);
        expectInkedIn(drawn, sheet.get(),
                      {labelled(*sheet, QStringLiteral("截图")), labelled(*sheet, QStringLiteral("选择接收会话")),
                       sheet->emptyLabel(), sheet->statusLabel()},
                      secondary);
        const QImage drawnSettings = settings.grab().toImage();
        expectInkedIn(drawnSettings, &settings, {labelled(settings, QStringLiteral("截图设置"))}, primary);
        expectInkedIn(drawnSettings, &settings,
                      {labelled(settings, QStringLiteral("开启后，点击截图按钮会先隐藏聊天窗口。截图结束或取消后会恢复窗口。"))},
                      secondary);
    }
}

} // namespace
} // namespace tessarin::test
