// A conversation of a few hundred messages between two installations through the reference
// server, searched in ann's history window; a found message is located in her conversation page.

#include "tests/chat/ChatInstallation.h"

#include "Tessarin/Chat/Conversation/ChatMessageRow.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/History/ChatHistoryRow.h"
#include "Tessarin/Chat/History/ChatHistoryWindow.h"
#include "Tessarin/Chat/History/ChatHistoryWindowOpener.h"
#include "Tessarin/Chat/History/ChatHistoryWindows.h"
#include "Tessarin/Chat/Timeline/NativeChatTimeline.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>

namespace tessarin::test {
namespace {

// Fills one conversation with 300 numbered texts, a document and an image, then drives Ann's
// history window through its filters and jumps from a result to her conversation page. SetUp
// plants the marks that the test later counts: ten links, one unique word and two attachments.
// After each change of filter the test calls settled or allPages, because results load
// asynchronously and are only meaningful once loading has ended. The expected totals derive from
// this constant, 300 + 2 = 302 messages and 300 / 30 = 10 links, so it should stay a multiple of
// 30.
constexpr int textCount = 300;

class HistoryEndToEndTest : public ChatPairTest {
protected:
    void SetUp() override
    {
        ChatPairTest::SetUp();
        if (HasFatalFailure())
            return;
        // Both write: every 30th text carries a link, one a word found nowhere else.
        for (int i = 0; i < textCount; ++i) {
            if (i == 1) { // bob answers once ann's first message made the conversation his
                ASSERT_TRUE(waitUntil([&] { return !bob.model->conversations().empty(); }));
                bob.model->setSelectedConversation(bob.model->conversations().front().convID);
            }
            QString text = QStringLiteral("第 %1 条消息").arg(i);
            // True for 7, 37, 67 and so on up to 277, ten texts in all. Of these 7, 67, 127, 187
            // and 247 get the https form and the other five the bare www form, so both have to be
            // recognised as links.
            if (i % 30 == 7)
                text += i % 60 == 7 ? QStringLiteral(" https://example.org/%1").arg(i) : QStringLiteral(" 见 www.example.org");
            if (i == 123)
                text += QStringLiteral(" 樱桃蛋糕");
            // Even numbers come from Ann and odd ones from Bob, 150 each. Text 123 with the unique
            // word is therefore Bob's, and finding it shows that received messages are searched
            // too.
            AppModel& sender = i % 2 == 0 ? *ann.model : *bob.model;
            runTask(sender.sendText(text));
        }
        ASSERT_TRUE(runTask(ann.model->sendAttachment(file(QStringLiteral("季度报告.pdf"), QByteArray(2048, 'p')),
                                                      conversation)));
        ASSERT_TRUE(runTask(ann.model->sendAttachment(file(QStringLiteral("海边.png"), png()), conversation)));
        // Bob's texts reach Ann's store on their own time, so the test starts only when all 302
        // are there.
        ASSERT_TRUE(waitUntil([&] { return storedCount() == textCount + 2; }, 60000));
    }
    void TearDown() override
    {
        // The view was built on the raw services pointer, so it has to go first.
        view.reset();
        services.reset();
    }

    // Leaving the function destroys out, which closes and flushes the file before the caller can
    // send it. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    QUrl file(const QString& name, const QByteArray& data)
    {
        QFile out(files.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return QUrl::fromLocalFile(out.fileName());
    }
    static QByteArray png()
    {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray data;
        QBuffer buffer(&data);
        image.save(&buffer, "PNG");
        return data;
    }
    // Messages of the conversation in ann's store that are not recalled.
    int storedCount()
    {
        // The limit of 500 must stay above textCount + 2; a smaller one would cap the count and
        // SetUp would wait in vain.
        return int(ann.model->store()
                       .fetchHistoryPage(conversation, QString(), ChatHistoryCategory::all, std::nullopt, std::nullopt,
                                         std::nullopt, 500)
                       .size());
    }
    ChatHistoryWindow* openHistory()
    {
        openChatHistoryWindow(ann.model.get(), nullptr, conversation);
        // The window registry is found as a direct child of the model. If it or the conversation's
        // controller is absent, the result is null, which the test asserts against.
        auto* windows = ann.model->findChild<ChatHistoryWindows*>(QString(), Qt::FindDirectChildrenOnly);
        if (!windows || !windows->controller(*ann.model, conversation))
            return nullptr;
        auto* history = windows->controller(*ann.model, conversation)->window()->findChild<ChatHistoryWindow*>();
        // Replaces the window's waiting by a coroutine that finishes at once, whatever duration is
        // asked for, so the queries below are not slowed by it.
        if (history)
            history->setWait([](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; });
        return history;
    }
    // Waits for the window's current load and returns how many results it holds.
    static qsizetype settled(ChatHistoryWindow* history)
    {
        // This holds only if the preceding change has already set isLoading when it returns;
        // otherwise the old results would be counted.
        EXPECT_TRUE(waitUntil([&] { return !history->isLoading(); }));
        return qsizetype(history->results().size());
    }
    // Every page of the current filters.
    static qsizetype allPages(ChatHistoryWindow* history)
    {
        settled(history);
        // results() accumulates over the pages, so its final size is the total. Each load has to
        // settle before hasMore() is asked again.
        while (history->hasMore()) {
            history->loadMore();
            settled(history);
        }
        return qsizetype(history->results().size());
    }

    std::unique_ptr<ConversationServices> services;
    std::unique_ptr<ChatView> view;
    TempFolder files;
};

TEST_F(HistoryEndToEndTest, FindsTextFilesMediaLinksAndOneDayAndLocatesAResult)
{
    ChatHistoryWindow* history = openHistory();
    ASSERT_NE(history, nullptr);

    EXPECT_EQ(settled(history), ChatHistoryWindow::pageSize) << "the newest page first";
    EXPECT_TRUE(history->hasMore());
    EXPECT_EQ(allPages(history), textCount + 2);

    history->setQuery(QStringLiteral("樱桃蛋糕"));
    ASSERT_EQ(settled(history), 1);
    EXPECT_TRUE(history->results().front().body->startsWith(QStringLiteral("第 123 条消息")));

    // Files by category and by file name, media, links.
    history->setQuery(QString());
    // No wait is needed after clearing the query: only the outcome of both changes together is
    // examined.
    history->tapCategory(ChatHistoryCategory::files);
    ASSERT_EQ(settled(history), 1);
    EXPECT_EQ(history->results().front().kind, QStringLiteral("file"));
    history->setQuery(QStringLiteral("季度报告"));
    EXPECT_EQ(settled(history), 1) << "a file is found by its name";
    history->setQuery(QString());
    history->tapCategory(ChatHistoryCategory::media);
    ASSERT_EQ(settled(history), 1);
    EXPECT_EQ(history->results().front().kind, QStringLiteral("image"));
    history->tapCategory(ChatHistoryCategory::links);
    EXPECT_EQ(allPages(history), textCount / 30);

    // One day: the day the messages were written holds all of them, the day before none.
    history->tapCategory(ChatHistoryCategory::all);
    // The day is taken from a message, so midnight passing after the sending does not shift it.
    // Nothing waits for the load just started, so the list may be empty here, and then the clock
    // stands in.
    const QDate today = QDateTime::fromMSecsSinceEpoch(history->results().empty() ? QDateTime::currentMSecsSinceEpoch()
                                                                                  : history->results().front().sentAt)
                            .date();
    history->chooseDay(today.addDays(-1));
    EXPECT_EQ(settled(history), 0);
    EXPECT_FALSE(history->footerText().isEmpty()) << "the empty text";
    history->chooseDay(today);
    EXPECT_EQ(allPages(history), textCount + 2);
    history->showAll();
    settled(history);

    // Ann's conversation page shows the newest messages; a result far above is located there,
    // centred and highlighted.
    services = std::make_unique<ConversationServices>(ann.model.get(), nullptr, nullptr);
    view = std::make_unique<ChatView>(ann.model.get(), services.get(), conversation, ChatView::Environment{});
    view->resize(700, 520);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return ann.find(QStringLiteral("第 %1 条消息").arg(textCount - 1)).has_value(); }));
    // The numbers are not padded and the query includes the character and space before the number,
    // so 140 and 240 do not match and exactly one result is left.
    history->setQuery(QStringLiteral("第 40 条消息"));
    ASSERT_EQ(settled(history), 1);
    const MessageID target = history->results().front().msgID;
    // If the message were already loaded, the click below would not show that locating fetches
    // older history.
    EXPECT_FALSE(ann.model->message(target)) << "not in the loaded window before locating";
    ASSERT_EQ(history->rows().size(), 1);
    QTest::mouseClick(history->rows().front(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ann.model->message(target) && view->row(target); }));
    NativeChatTimeline* timeline = view->timeline();
    const QString id = QStringLiteral("m:") + target.hex();
    // The middle of the visible part in content coordinates is the scroll offset plus half the
    // height: at offset 1000 and height 400 it is 1200, so a row centred at 1198.5 passes and one
    // at 1203 does not. An absent row, an unsettled layout or a running scroll counts as not
    // centred, so a row merely passing the middle is not accepted.
    const auto centred = [&] {
        int index = 0;
        while (index < timeline->rowCount() && timeline->item(index).id != id)
            ++index;
        if (index >= timeline->rowCount() || !timeline->isSettled() || timeline->isScrollAnimating())
            return false;
        const QRectF row = timeline->rectOfRow(index);
        return std::abs(row.center().y() - (timeline->scrollOffset() + timeline->visibleHeight() / 2)) <= 2;
    };
    ASSERT_TRUE(waitUntil(centred));
    EXPECT_TRUE(view->row(target)->isHighlighted());
    EXPECT_FALSE(history->locating()) << "the locate finished";
}

} // namespace
} // namespace tessarin::test
