/*
 * Drives ChatHistoryWindow, its rows and its opener over a model from ModelFixture. Many tests
 * give the window a page source and a typing delay that belong to the fixture: page() filters and
 * sorts `stored` in memory, and two gates keep a page or a delay pending while something else
 * happens. Such a test fills `stored`, calls open(), acts on the window and calls settle() before
 * it reads the results, rows or footer. Others build a single row without a window, and the last
 * ones go through openChatHistoryWindow to the model's own store.
 */
#include "Tessarin/Chat/History/ChatHistoryRow.h"
#include "Tessarin/Chat/History/ChatHistoryRowText.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/ElidedLineLabel.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappedLayout.h"
#include "tests/support/AppearanceRestore.h"
#include "Tessarin/Chat/History/ChatHistoryWindow.h"
#include "Tessarin/Chat/History/ChatHistoryWindowOpener.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/DirectionScope.h"
#include "tests/support/FaintDividers.h"

#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace tessarin::test {
namespace {

// The history query over records in memory, in the store's order; pages and waits can be held.
class ChatHistoryWindowTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        conversation = ConversationID::random();
    }
    // A page or a delay may still be waiting at a gate, so both holds are dropped and the gates
    // opened before the window goes. The window in turn goes before the model it points to. Left
    // to the destructor, the gates would be destroyed first, as they are declared after `window`.
    void TearDown() override
    {
        holdPages = false;
        holdWaits = false;
        pageGate.wakeAll();
        waitGate.wakeAll();
        window.reset();
        ModelFixture::TearDown();
    }

    // Each record gets its own random id, so records of the same time can still be told apart and
    // ordered by msgID.
    MessageRecord record(qint64 sentAt, QString body = QStringLiteral("文字"))
    {
        MessageRecord m;
        m.msgID = MessageID::random();
        m.convID = conversation;
        m.senderUserID = UserID::random();
        m.sentAt = sentAt;
        m.kind = QStringLiteral("text");
        m.body = std::move(body);
        return m;
    }
    // Notes the request, waits if pages are held, fails if told to, and only then reads `stored`.
    // What a test changes in `stored` while a page is held is therefore part of the answer.
    // Clearing holdPages only lets later requests through; one already waiting needs
    // pageGate.wakeAll().
    QCoro::Task<std::vector<MessageRecord>> page(ChatHistoryPageRequest request)
    {
        requests.push_back(request);
        if (holdPages)
            co_await pageGate.wait();
        if (failWith)
            throw std::runtime_error(failWith->toStdString());
        std::vector<MessageRecord> sorted = stored;
        // Newest first, and equal times by descending id. The id has to decide ties because the
        // cursor below compares the same pair; any other order would repeat or lose records at a
        // page's edge.
        std::sort(sorted.begin(), sorted.end(), [](const MessageRecord& a, const MessageRecord& b) {
            return a.sentAt != b.sentAt ? a.sentAt > b.sentAt : b.msgID < a.msgID;
        });
        std::vector<MessageRecord> out;
        for (const MessageRecord& m : sorted) {
            // The cursor itself is excluded. After a record at 5000 with id B, records at 5000
            // with an id below B and all older ones pass, while B and the ids above it are
            // skipped.
            if (request.before && !(m.sentAt < request.before->sentAt ||
                                    (m.sentAt == request.before->sentAt && m.msgID < request.before->messageID)))
                continue;
            // A query of nothing but spaces trims to an empty one and matches everything. A record
            // without a body is searched as an empty string.
            if (!request.query.trimmed().isEmpty() && !m.body.value_or(QString()).contains(request.query.trimmed()))
                continue;
            if (request.from && m.sentAt < *request.from)
                continue;
            // The range is half open: `from` is inside and `to` is not, so a message exactly at
            // midnight belongs to one day only.
            if (request.to && m.sentAt >= *request.to)
                continue;
            if (int(out.size()) < request.limit)
                out.push_back(m);
        }
        co_return out;
    }
    // Stands in for the delay after a keystroke: it counts the call, ignores the duration and,
    // unless held, finishes at once, so no test has to sleep.
    QCoro::Task<void> wait(std::chrono::milliseconds)
    {
        ++waits;
        if (holdWaits)
            co_await waitGate.wait();
    }
    // The page source and the wait have to be in place before start(), which asks for the first
    // page. A second call replaces the window of the first.
    void open()
    {
        window = std::make_unique<ChatHistoryWindow>(model.get(), nullptr, conversation,
                                                     [this](MessageRecord m) { return locateIt(m); });
        window->setPageSource([this](ChatHistoryPageRequest r) { return page(r); });
        window->setWait([this](std::chrono::milliseconds d) { return wait(d); });
        window->resize(560, 660);
        window->show();
        window->start();
        settle();
    }
    // Waits at pageGate even when holdPages is off, so a locate stays pending until the test
    // itself calls pageGate.wakeAll().
    QCoro::Task<bool> locateIt(MessageRecord m)
    {
        located.push_back(m);
        co_await pageGate.wait();
        co_return locateResult;
    }
    // A timeout here fails the test but returns only from settle(); the lines after the call still
    // run.
    void settle() { ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); })); }
    // The history windows on screen, as the opener opened them.
    static QList<ChatHistoryWindow*> windows()
    {
        QList<ChatHistoryWindow*> out;
        // findChild looks at descendants only, so the fixture's own `window`, which is itself the
        // top-level widget, is not counted. Closed windows that still await deletion are left out
        // by isVisible().
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* content = top->findChild<ChatHistoryWindow*>(); content && top->isVisible())
                out.append(content);
        return out;
    }

    ConversationID conversation;
    std::vector<MessageRecord> stored;
    std::vector<ChatHistoryPageRequest> requests;
    std::vector<MessageRecord> located;
    std::unique_ptr<ChatHistoryWindow> window;
    Wakeup pageGate, waitGate;
    bool holdPages = false, holdWaits = false, locateResult = true;
    std::optional<QString> failWith;
    int waits = 0;
};

TEST_F(ChatHistoryWindowTest, PagesOfAHundredNeitherRepeatNorLoseTiesAcrossTheBoundary)
{
    // The newest run has five records and the others seven. The first hundred are 5 + 13 × 7 = 96
    // and four more of the next run, so the page ends inside a run of equal times. The second page
    // ends inside one too, after 3 + 91 + 6.
    for (int i = 0; i < 250; ++i)
        stored.push_back(record(1'000'000 + i / 7 * 1000)); // runs of seven equal times
    open();
    EXPECT_GE(expectFaintDividers(*window), 1);
    EXPECT_EQ(window->results().size(), 100u);
    EXPECT_TRUE(window->hasMore());
    holdPages = true;
    // The page is held at the gate, so the second press is sure to meet a window that is still
    // loading.
    window->loadMore();
    window->loadMore(); // a second press while loading does nothing
    holdPages = false;
    pageGate.wakeAll();
    settle();
    window->loadMore();
    settle();
    EXPECT_FALSE(window->hasMore());
    // One request from open(), one from the held press and one from the last; the ignored press
    // sent none.
    EXPECT_EQ(requests.size(), 3u);
    QSet<MessageID> seen;
    for (const MessageRecord& m : window->results())
        seen.insert(m.msgID);
    // 250 different ids among the results rule out a lost record, and exactly 250 rows rule out a
    // repeated one.
    EXPECT_EQ(seen.size(), 250);
    EXPECT_EQ(window->rows().size(), 250);
}

// Each row of a page read showed on its own and laid the list out again, all the rows above
// it included: the tenth page of a long history held the window a quarter of a second. A page
// now comes in at once, and a message recalled on an older page still leaves its place.
TEST_F(ChatHistoryWindowTest, APageIsLaidOutOnceNotOnceARow)
{
    for (int i = 0; i < 350; ++i)
        stored.push_back(record(1'000'000 + i, QStringLiteral("第 %1 条").arg(i)));
    open();
    window->loadMore();
    settle();
    auto* more = window->findChild<QPushButton*>(QStringLiteral("historyMore"));
    ASSERT_TRUE(more);
    // Counts how often the button below the rows is moved. Each layout that makes the list longer
    // pushes it down, so the number of moves stands for the number of layouts.
    struct Moves : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Move ? 1 : 0;
            return false;
        }
    } moves;
    // Installed only now, so the first two pages are not counted and the number is that of adding
    // 100 rows below 200.
    more->installEventFilter(&moves);
    window->loadMore();
    settle();
    ASSERT_TRUE(waitUntil([&] { return more->isVisible(); }));
    // Some turns of the event loop for layouts that were only posted, so late moves are counted as
    // well.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(window->rows().size(), 300);
    // One layout per row would give about a hundred moves; a small bound leaves room for the few
    // that one page needs.
    EXPECT_LT(moves.count, 10) << "the button under the rows moved once a row";

    const QList<ChatHistoryRow*> before = window->rows();
    const MessageID older = before[150]->message().msgID;
    // Taken out of the records first, so a window that read its pages again would not find the
    // message either. The row pointers compared below show that the other 299 rows were kept, not
    // rebuilt.
    std::erase_if(stored, [&](const MessageRecord& m) { return m.msgID == older; });
    runTask(model->handle(SessionEvents::MessageRecalled{older, conversation}));
    QList<ChatHistoryRow*> expected = before;
    expected.removeAt(150);
    EXPECT_EQ(window->rows(), expected);
    EXPECT_EQ(window->results().size(), 299u);
}

// A full page does not tell whether more follows, so hasMore() stays true at exactly 100. The next
// request brings nothing and settles it, and the footer must not call the list empty just because
// the last page was.
TEST_F(ChatHistoryWindowTest, ExactlyAHundredMatchesEndsWithAnEmptyPageAndNoEmptyText)
{
    for (int i = 0; i < 100; ++i)
        stored.push_back(record(1'000'000 + i));
    open();
    EXPECT_TRUE(window->hasMore());
    window->loadMore();
    settle();
    EXPECT_FALSE(window->hasMore());
    EXPECT_EQ(window->results().size(), 100u);
    EXPECT_EQ(window->footerText(), QString());
}

TEST_F(ChatHistoryWindowTest, EmptyTextsTellNoHistoryFromNoMatch)
{
    // `stored` stays empty throughout, so the answers are the same each time and only the filter
    // decides between the two texts.
    open();
    EXPECT_EQ(window->footerText(), QStringLiteral("暂无聊天记录"));
    window->setQuery(QStringLiteral("   ")); // only spaces still counts as a filter
    settle();
    EXPECT_EQ(window->footerText(), QStringLiteral("没有找到相关记录"));
    // The query is cleared before the chip is tapped, so from here the category is the only
    // filter.
    window->setQuery(QString());
    window->tapCategory(ChatHistoryCategory::links);
    settle();
    EXPECT_EQ(window->footerText(), QStringLiteral("没有找到相关记录"));
    window->tapCategory(ChatHistoryCategory::links); // the selected chip clears the filter
    settle();
    EXPECT_EQ(window->category(), ChatHistoryCategory::all);
    EXPECT_EQ(window->footerText(), QStringLiteral("暂无聊天记录"));
}

TEST_F(ChatHistoryWindowTest, FiveKeystrokesLeadToOneQuery)
{
    stored.push_back(record(1000, QStringLiteral("hello")));
    open();
    // Drops the request made by open(), so the count below is that of the typing alone.
    requests.clear();
    holdWaits = true;
    for (const char* text : {"h", "he", "hel", "hell", "hello"})
        window->setQuery(QString::fromLatin1(text));
    // Each keystroke starts its own delay. All five are pending together, and when they are
    // released only the newest may go on to a query.
    EXPECT_EQ(waits, 5);
    holdWaits = false;
    waitGate.wakeAll();
    settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().query, QStringLiteral("hello"));
    EXPECT_EQ(window->results().size(), 1u);
}

TEST_F(ChatHistoryWindowTest, ADayIsOneCalendarDayAcrossDaylightSaving)
{
    // The window is opened before the zone is set, so the days chosen below are the first to use
    // Berlin's clock.
    open();
    window->setTimeZone(QTimeZone("Europe/Berlin"));
    struct Case {
        QDate day;
        qint64 hours;
    };
    // In Berlin the clocks go forward on 26 March 2023 and back on 29 October. The ranges must be
    // 82,800,000 ms and 90,000,000 ms long, against 86,400,000 ms on 1 June, so adding a fixed 24
    // hours to midnight would not do.
    for (const Case& c : {Case{QDate(2023, 3, 26), 23}, Case{QDate(2023, 10, 29), 25}, Case{QDate(2023, 6, 1), 24}}) {
        window->chooseDay(c.day);
        settle();
        const ChatHistoryPageRequest& last = requests.back();
        // Both ends are checked here because the next lines dereference them.
        ASSERT_TRUE(last.from && last.to);
        EXPECT_EQ(*last.to - *last.from, c.hours * 3600 * 1000) << c.day.toString().toStdString();
        EXPECT_EQ(*last.from, c.day.startOfDay(QTimeZone("Europe/Berlin")).toMSecsSinceEpoch());
    }
    window->showAll();
    settle();
    EXPECT_FALSE(requests.back().from);
    EXPECT_FALSE(window->selectedDay());
}

TEST_F(ChatHistoryWindowTest, ALatePageIsDroppedAndAFailureShowsTheText)
{
    // The first page shows records 149 to 50, so the needle at 7 is not listed yet. The new query
    // has to find it in the store, not among the rows already there.
    for (int i = 0; i < 150; ++i)
        stored.push_back(record(1'000'000 + i, i == 7 ? QStringLiteral("needle") : QStringLiteral("hay")));
    open();
    holdPages = true;
    window->loadMore(); // held
    // Only the hold for later requests is lifted; the next page already asked for stays at the
    // gate, and the needle's query overtakes it.
    holdPages = false;
    window->setQuery(QStringLiteral("needle"));
    settle();
    // The released page carries the 50 older records. Were it added, the single result would be
    // joined by rows that do not match the query.
    pageGate.wakeAll(); // the older next page arrives late
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(window->results().size(), 1u);
    EXPECT_EQ(window->results().front().body, QStringLiteral("needle"));

    // page() throws this text, and the window has to put it behind its own words for the failure.
    failWith = QStringLiteral("数据库已锁定");
    window->retry();
    settle();
    EXPECT_EQ(window->errorMessage(), QStringLiteral("聊天记录读取失败：数据库已锁定"));
    EXPECT_EQ(window->footerText(), QString()) << "the banner, not an empty text";
}

TEST_F(ChatHistoryWindowTest, OneLocateAtATimeAndAFailureSaysSo)
{
    stored.push_back(record(2000));
    stored.push_back(record(1000));
    open();
    locateResult = false;
    // locateIt() stays at the gate, so the first locate is still running when the second arrives.
    // Row 0 goes on showing that it is the one being looked for.
    window->locate(window->results()[0]);
    window->locate(window->results()[1]); // ignored while the first runs
    EXPECT_TRUE(window->rows()[0]->isLocating());
    pageGate.wakeAll();
    ASSERT_TRUE(waitUntil([&] { return !window->locating(); }));
    // One call reached the callback: the second was dropped, not queued to run after the first.
    EXPECT_EQ(located.size(), 1u);
    EXPECT_EQ(window->errorMessage(), QStringLiteral("无法定位这条消息，记录可能已被删除"));
    EXPECT_EQ(window->results().size(), 2u) << "the list stays";
}

TEST_F(ChatHistoryWindowTest, RowsShowNamesTimesPreviewsAndTheSignatureWarning)
{
    const UserID friendWithNote = UserID::random(), friendWithoutNote = UserID::random(), spaces = UserID::random();
    // The three notes cover a real one, an empty one and one of spaces only. The empty note gives
    // way to the contact's name, while spaces count as a note and are shown as they are.
    for (const auto& [user, name, note] : {std::tuple(friendWithNote, "bob", std::optional<QString>("老王")),
                                           std::tuple(friendWithoutNote, "carol", std::optional<QString>("")),
                                           std::tuple(spaces, "dave", std::optional<QString>("  "))}) {
        model->store().pinContactIdentity(user, QString::fromLatin1(name), QByteArray(32, 'a'), QByteArray(32, 'b'),
                                          std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
        model->store().setContactNote(user, note);
    }
    // The contacts were written to the store directly, so the model has to read them again before
    // a row can find their names.
    runTask(model->reloadContacts());
    MessageRecord m = record(0);
    const UserID stranger = UserID::random();
    struct NameCase {
        UserID sender;
        QString name;
    };
    // In order: the account itself by its own username, a note before the name, the name when the
    // note is empty, the note of spaces, and an unknown sender by a short form of the id.
    for (const NameCase& c : {NameCase{model->identity()->userID, model->identity()->username},
                              NameCase{friendWithNote, "老王"}, NameCase{friendWithoutNote, "carol"},
                              NameCase{spaces, "  "}, NameCase{stranger, stranger.shortHex()}}) {
        m.senderUserID = c.sender;
        EXPECT_EQ(ChatHistoryRow::senderName(*model, m), c.name);
    }
    // The same instant in two zones: 22:13 UTC is 06:13 of the next day in Shanghai, so the date
    // must follow the zone as well as the time.
    EXPECT_EQ(ChatHistoryRow::timeText(1'700'000'000'000, QTimeZone::utc()), QStringLiteral("2023年11月14日 22:13"));
    EXPECT_EQ(ChatHistoryRow::timeText(1'700'000'000'000, QTimeZone("Asia/Shanghai")),
              QStringLiteral("2023年11月15日 06:13"));
    struct PreviewCase {
        QString kind;
        std::optional<QString> body;
        QString preview;
    };
    // A text without content falls back to a general label. The image shows its label without a
    // body, and the call log's body is passed over for its label. Text is kept to the letter,
    // outer spaces included.
    for (const PreviewCase& c : {PreviewCase{"text", QString(), "[消息]"}, PreviewCase{"image", std::nullopt, "[图片]"},
                                 PreviewCase{"callLog", QStringLiteral("x"), "[语音通话]"},
                                 PreviewCase{"text", QStringLiteral(" 原样 "), " 原样 "}}) {
        m.kind = c.kind;
        m.body = c.body;
        EXPECT_EQ(ChatHistoryRow::previewText(m), c.preview);
    }
    m.kind = QStringLiteral("text");
    m.verified = false;
    // Two rows from the same record, differing only in `verified`, so the warning can come from
    // nothing else.
    ChatHistoryRow unverified(model.get(), nullptr, m, false, {});
    EXPECT_NE(unverified.findChild<QWidget*>(QStringLiteral("historySignatureWarning")), nullptr);
    m.verified = true;
    ChatHistoryRow verified(model.get(), nullptr, m, false, {});
    EXPECT_EQ(verified.findChild<QWidget*>(QStringLiteral("historySignatureWarning")), nullptr);
}

// A page of long texts: the rows in view are laid out, each as tall as its text wrapped at its
// width and broken at its line breaks (they kept the height estimated from the text's length,
// cut the text or left a gap),
// and only those; scrolling or a new width lays out the rows it brings into view, and a row laid
// out above the one looked at does not move it.
TEST_F(ChatHistoryWindowTest, RowsInViewTakeTheHeightOfTheirWrappedText)
{
    const QString sentences[] = {QString::fromUtf8("下周的评审挪到了周三下午，会议室还是原来那间，"),
                                 QStringLiteral("release notes v2.4 "), QString::fromUtf8("有问题随时说。\n")};
    for (int i = 0; i < 100; ++i) {
        QString text;
        // Each text starts at a different sentence and repeats the three until it has at least
        // 1,700 characters. The rows thus mix Chinese, Latin and line breaks, and each is many
        // lines tall.
        for (int n = i; text.size() < 1'700; ++n)
            text += sentences[n % 3];
        stored.push_back(record(1'000'000 - i, text));
    }
    open();
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    // A row's upper edge in the viewport's coordinates: 0 is the top of what is seen, and negative
    // values are scrolled out above it.
    const auto top = [&](const QWidget* row) { return row->mapTo(scroll->viewport(), QPoint()).y(); };
    const auto expectWhole = [&](const char* when) {
        SCOPED_TRACE(when);
        QApplication::processEvents();
        const QList<ChatHistoryRow*> shown = window->shownRows();
        ASSERT_FALSE(shown.isEmpty());
        for (const ChatHistoryRow* row : shown) {
            const auto* content = row->findChild<QLabel*>(QStringLiteral("historyContent"));
            ASSERT_NE(content, nullptr);
            EXPECT_TRUE(row->isTextLaidOut());
            // The height to expect is worked out apart from the row, with newlines turned into
            // line separators so that they break lines inside a single layout.
            const QString lines = QString(content->text()).replace(QLatin1Char('\n'), QChar::LineSeparator);
            EXPECT_EQ(content->height(), wrappedHeight(lines, content->font(), content->contentsRect().width()));
            EXPECT_LE(content->mapTo(row, QPoint(0, content->height())).y(), row->height()) << "over the next row";
        }
        for (qsizetype i = 1; i < shown.size(); ++i)
            EXPECT_EQ(top(shown[i]), top(shown[i - 1]) + shown[i - 1]->height());
    };
    const auto laidOut = [&] {
        const QList<ChatHistoryRow*> rows = window->rows();
        return std::count_if(rows.cbegin(), rows.cend(), [](const ChatHistoryRow* row) { return row->isTextLaidOut(); });
    };
    expectWhole("opened");
    EXPECT_EQ(top(window->shownRows().front()), 0);
    // Counts laid out rows among all hundred, not just those shown, to catch work done for rows
    // out of view.
    EXPECT_LT(laidOut(), 10) << "rows out of view were laid out";

    bar->setValue(bar->maximum() / 2);
    expectWhole("scrolled to the middle");
    // The row at the top is the one being read. Scrolling up by 300 must move it down by exactly
    // 300, although rows above it are laid out only now and change from estimated to real heights.
    const ChatHistoryRow* looked = window->shownRows().front();
    const int before = top(looked);
    bar->setValue(bar->value() - 300);
    expectWhole("scrolled up into rows not laid out");
    EXPECT_EQ(top(looked), before + 300) << "the row looked at moved";
    EXPECT_LT(laidOut(), 30);

    // A narrower window wraps every text anew, so the heights found at the old width no longer
    // hold for the rows in view.
    window->resize(420, 660);
    expectWhole("narrower");
}

// A message of 5,000 lines: its row lays out the lines in view at once and the rest in the next
// turns of the event loop, then takes the height of the whole text; a paint far down before that
// draws the lines there as the whole layout draws them.
TEST_F(ChatHistoryWindowTest, ARowOfThousandsOfLinesTakesTheHeightOfAllOfThem)
{
    // Two characters a line and 5,000 lines, so the height comes from line breaks and hardly from
    // wrapping.
    const QString text = QStringLiteral("行\n").repeated(5000);
    stored.push_back(record(1'000'000, text));
    open();
    const QList<ChatHistoryRow*> shown = window->shownRows();
    ASSERT_FALSE(shown.isEmpty());
    auto* content = shown.front()->findChild<ChatHistoryRowText*>(QStringLiteral("historyContent"));
    ASSERT_NE(content, nullptr);
    // isLaidOut() is already true when only the lines in view are done; isLaidOutWhole(), used
    // further down, asks for all of them.
    EXPECT_TRUE(content->isLaidOut());
    const QString lines = QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator);
    const int textWidth = content->contentsRect().width();
    const int whole = wrappedHeight(lines, content->font(), textWidth);
    // A second text of the same font and width, used without a window, so that its early state can
    // be looked at before any event is processed.
    ChatHistoryRowText far(text, content->font(), DesignTokens::primaryText());
    far.resize(content->width(), whole);
    far.layOut();
    ASSERT_FALSE(far.isLaidOutWhole()) << "laid out whole at once";
    // Until then the row asks for about the whole text's height, its lines as tall as those laid out.
    EXPECT_NEAR(far.heightForWidth(far.width()), whole, whole / 100);
    // A strip that starts 400 pixels above the end, far below the lines laid out so far. It is
    // grabbed before the event loop turns and again when all is done, and the two pictures must be
    // equal.
    const QRect bottom(0, whole - 400, far.width(), 300);
    const QImage drawnEarly = far.grab(bottom).toImage();
    ASSERT_TRUE(waitUntil([&] { return far.isLaidOutWhole() && content->isLaidOutWhole(); }));
    EXPECT_EQ(drawnEarly, far.grab(bottom).toImage());
    // The row in the window must follow once its text is complete and trade the estimate for the
    // exact height.
    ASSERT_TRUE(waitUntil([&] { return content->height() == whole; })) << content->height() << " for " << whole;
}

// A row lays out its colour emoji as stand-ins (cheap to shape) and draws the emoji over them.
TEST_F(ChatHistoryWindowTest, ARowOfColourEmojiShowsThemInColour)
{
    const QFont font = Typography::systemFont(15);
    ChatHistoryRowText row(QString::fromUcs4(U"\U0001F600").repeated(100), font, DesignTokens::primaryText());
    row.resize(300, 40);
    // The first layout uses a provisional height; the second size is what the text asks for at 300
    // wide, so all hundred emoji fit in the picture.
    row.layOut();
    row.resize(300, row.heightForWidth(300));
    const QImage image = row.grab().toImage();
    qsizetype coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 120;
        }
    }
    // An emoji's picture is mostly yellow: far more than an eighth of a line's square.
    const double face = QFontMetricsF(font).height();
    EXPECT_GT(double(coloured), 100 * face * face / 8);
}

TEST_F(ChatHistoryWindowTest, AHugeMessageIsCutBeforeTheRowLaysItOut)
{
    // Far above the limit, so the label must hold just the first shownCharacterLimit characters
    // and an ellipsis, which shows that the rest never reached the layout.
    MessageRecord m = record(0, QString(400'000, QLatin1Char('x')));
    ChatHistoryRow row(model.get(), nullptr, m, false, {});
    const auto* content = row.findChild<QLabel*>(QStringLiteral("historyContent"));
    ASSERT_NE(content, nullptr);
    // The ellipsis comes on top of the limit: the text is shownCharacterLimit + 1 characters long.
    EXPECT_EQ(content->text(), QString(shownCharacterLimit, QLatin1Char('x')) + QChar(0x2026));
}

// A group's name with an override or right-to-left letters turns only itself around in the
// title (an override is not shown at all).
TEST_F(ChatHistoryWindowTest, TheTitleReadsInOurDirectionWhateverTheGroupsName)
{
    for (const NameWithDirection& n : namesWithDirection()) {
        SCOPED_TRACE(n.what);
        // The same conversation id in each round, so saving replaces the name. The wait is for the
        // name in its visible form, which can differ from the saved one.
        ConversationRecord record = ConversationRecord::make(conversation, ConversationKind::group, std::nullopt, 0);
        record.title = n.name;
        model->store().saveConversation(record);
        ASSERT_TRUE(waitUntil([&] { return model->conversationTitle(conversation) == visibleName(n.name); }));
        // Opened again in each round, so each title is built from the name that has just arrived.
        open();
        const auto* title = window->findChild<QLabel*>(QStringLiteral("historyTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(readsInOurDirection(title->text(), QString::fromUtf8("”的聊天记录")));
    }
}

// A remark or a group name far wider than the window: the title and the sender's name end in "…"
// where their room ends, the window keeps its width and every row keeps its time in view.
TEST_F(ChatHistoryWindowTest, LongNamesEndWhereTheirRoomEndsAndKeepTheTimesInView)
{
    // 1,500 characters, used both as the group's name and as the sender's note, so that the title
    // and a row are put under the same strain.
    const QString longName = QString::fromUtf8("很长的名字").repeated(300);
    ConversationRecord record = ConversationRecord::make(conversation, ConversationKind::group, std::nullopt, 0);
    record.title = longName;
    model->store().saveConversation(record);
    ASSERT_TRUE(waitUntil([&] { return model->conversationTitle(conversation) == longName; }));
    const UserID sender = UserID::random();
    model->store().pinContactIdentity(sender, QStringLiteral("bob"), QByteArray(32, 'a'), QByteArray(32, 'b'),
                                      std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
    model->store().setContactNote(sender, longName);
    runTask(model->reloadContacts());
    // `record` is the local conversation here and hides the fixture's function, hence this->.
    MessageRecord message = this->record(1'700'000'000'000);
    message.senderUserID = sender;
    stored.push_back(message);
    // Older than the first message, so it becomes the last row, the one with the short name.
    MessageRecord own = this->record(1'600'000'000'000);
    own.senderUserID = model->identity()->userID;
    stored.push_back(own);
    open();
    QApplication::processEvents();

    const int width = 560; // as open() made it
    // A minimum width that grew with the names would force the window wider than it was made, so
    // the hint is checked besides the width itself.
    EXPECT_LE(window->minimumSizeHint().width(), width);
    EXPECT_EQ(window->width(), width);
    const auto* title = window->findChild<QLabel*>(QStringLiteral("historyTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->mapTo(window.get(), QPoint(title->width(), 0)).x(), width);
    ASSERT_EQ(window->rows().size(), 2);
    ChatHistoryRow* row = window->rows().front();
    const auto* name = row->findChild<QLabel*>(QStringLiteral("historySender"));
    const auto* time = row->findChild<QLabel*>(QStringLiteral("historyTime"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(time, nullptr);
    // The right end of the time, taken over into the window's coordinates, must stay inside: the
    // name has to give up room, not the time.
    EXPECT_LE(time->mapTo(window.get(), QPoint(time->width(), 0)).x(), width);
    for (const QLabel* label : {title, name}) {
        // The label's own text may still be the full name; shownText() is what is really painted,
        // so the ellipsis is looked for there.
        const auto* elided = dynamic_cast<const ElidedLineLabel*>(label);
        ASSERT_NE(elided, nullptr) << label->objectName().toStdString();
        EXPECT_TRUE(elided->shownText().endsWith(QChar(0x2026))) << label->objectName().toStdString();
    }
    // A short name beside them is shown whole.
    const auto* ownName = dynamic_cast<const ElidedLineLabel*>(
        window->rows().back()->findChild<QLabel*>(QStringLiteral("historySender")));
    ASSERT_NE(ownName, nullptr);
    EXPECT_EQ(ownName->shownText(), model->identity()->username);
    EXPECT_EQ(time->text(), ChatHistoryRow::timeText(message.sentAt));
}

// The filter chips and the other link buttons take the link shade of the appearance the window
// is drawn in: made in dark, or switched to it while open (they kept the light shade).
TEST_F(ChatHistoryWindowTest, TheLinkButtonsTakeTheShadeOfTheirAppearance)
{
    const AppearanceRestore restore;
    // True as soon as one pixel of the painted button lies within 2 of the colour in each channel.
    // Smoothed edges blend with the background, but the inside of a stroke reaches the full shade.
    const auto shows = [](QWidget* button, const QColor& colour) {
        const QImage image = button->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) <= 2 && std::abs(c.green() - colour.green()) <= 2 &&
                    std::abs(c.blue() - colour.blue()) <= 2)
                    return true;
            }
        return false;
    };
    const QColor light = DesignTokens::linkText().resolve(Appearance::light);
    const QColor dark = DesignTokens::linkText().resolve(Appearance::dark);
    // Switched before open(), so the chip is made in dark. The later switch meets the same chip
    // already on screen, and both ways must give the right shade.
    switchAppearance(Appearance::dark);
    open();
    auto* chip = window->findChild<QPushButton*>(QStringLiteral("historyChip-files"));
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(shows(chip, dark));
    // The other shade must be absent as well, so a button that paints both would not pass.
    EXPECT_FALSE(shows(chip, light));
    switchAppearance(Appearance::light);
    QApplication::processEvents();
    EXPECT_TRUE(shows(chip, light));
    EXPECT_FALSE(shows(chip, dark));
}

TEST_F(ChatHistoryWindowTest, APictureGetsTheRoomOfItsHeightInTheRow)
{
    MessageRecord m = record(0, QString());
    m.kind = QStringLiteral("image");
    m.body.reset();
    // One ordinary picture, one very narrow and one very flat, so that neither side can be covered
    // by the room the other one needs.
    for (const QSize size : {QSize(180, 135), QSize(7, 140), QSize(180, 5)}) {
        ChatHistoryRow row(model.get(), nullptr, m, false, {});
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::red);
        row.setThumbnail(picture);
        const int width = 560;
        // No list lays out this row, so the test does it: where the height depends on the width it
        // asks for that, otherwise it takes the size hint.
        row.resize(width, row.hasHeightForWidth() ? row.heightForWidth(width) : row.sizeHint().height());
        row.show();
        QApplication::processEvents();
        const auto* content = row.findChild<QLabel*>(QStringLiteral("historyContent"));
        ASSERT_NE(content, nullptr);
        EXPECT_GE(content->height(), size.height()) << size.width() << "x" << size.height();
        EXPECT_GE(content->width(), size.width()) << size.width() << "x" << size.height();
    }
}

// Clearing the conversation's history while its window is open leaves none of it shown.
TEST_F(ChatHistoryWindowTest, AClearedHistoryLeavesTheWindow)
{
    model->store().saveConversation(ConversationRecord::make(conversation, ConversationKind::direct, UserID::random()));
    for (int i = 0; i < 3; ++i)
        stored.push_back(record(1'000'000 + i));
    open();
    ASSERT_EQ(window->rows().size(), 3);
    // The records go first, so any new read would come back empty. The three rows still there
    // after another conversation was cleared show that the window did not read again for it.
    stored.clear();
    ASSERT_TRUE(runTask(model->clearConversationHistory(ConversationID::random())));
    settle();
    EXPECT_EQ(window->rows().size(), 3) << "another conversation's history";
    // Now the window's own conversation is named, and the rows and results go together, leaving
    // the text for an empty history without a filter.
    ASSERT_TRUE(runTask(model->clearConversationHistory(conversation)));
    settle();
    QApplication::processEvents();
    EXPECT_TRUE(window->results().empty());
    EXPECT_TRUE(window->rows().isEmpty());
    EXPECT_EQ(window->footerText(), QStringLiteral("暂无聊天记录"));
}

// A recall names the message: its row goes and the rows around it stay as they are; a page read
// before the recall and arriving after it leaves the message out too.
TEST_F(ChatHistoryWindowTest, ARecalledMessageLeavesTheListAndAPageReadBeforeTheRecall)
{
    for (int i = 0; i < 4; ++i)
        stored.push_back(record(1'000'000 + i, QStringLiteral("第 %1 条").arg(i)));
    std::vector<MessageID> ids; // oldest first
    for (const MessageRecord& m : stored)
        ids.push_back(m.msgID);
    open();
    const QList<ChatHistoryRow*> before = window->rows();
    ASSERT_EQ(before.size(), 4);
    // As the engine does it: the store first, then the announcement.
    const auto recall = [&](const MessageID& id, const ConversationID& in) {
        // Both the id and the conversation must match, so a recall named in another conversation
        // removes nothing from `stored`.
        std::erase_if(stored, [&](const MessageRecord& m) { return m.msgID == id && m.convID == in; });
        runTask(model->handle(SessionEvents::MessageRecalled{id, in}));
    };
    recall(ids[2], ConversationID::random());
    EXPECT_EQ(window->rows().size(), 4) << "the same id named in another conversation";
    recall(ids[2], conversation);
    // Rows run newest first, so ids[2] is the second row, before[1]. The same pointers around the
    // gap show that the other rows were not built again.
    EXPECT_EQ(window->rows(), (QList<ChatHistoryRow*>{before[0], before[2], before[3]}));
    EXPECT_EQ(window->results().size(), 3u);

    // The store is read before the next recall and answers after it.
    holdPages = true;
    window->retry();
    // The requests of open() and retry() only, so the recalls before were handled without reading
    // the list again.
    ASSERT_EQ(requests.size(), 2u);
    const std::vector<MessageRecord> readBefore = stored;
    recall(ids[0], conversation);
    // page() reads `stored` after the gate, so putting back the earlier records makes the held
    // page answer as if it had been read before the recall, with ids[0] still in it.
    stored = readBefore;
    holdPages = false;
    pageGate.wakeAll();
    settle();
    std::vector<MessageID> listed;
    for (const MessageRecord& m : window->results())
        listed.push_back(m.msgID);
    // ids[0] is missing although the page brought it: the window has to remember recalls that
    // happen during a read and apply them to the answer.
    EXPECT_EQ(listed, (std::vector<MessageID>{ids[3], ids[1]}));
    EXPECT_EQ(window->rows().size(), 2);
}

TEST_F(ChatHistoryWindowTest, TheOpenerKeepsOneWindowPerConversationOverTheStore)
{
    model->store().saveConversation(ConversationRecord::make(conversation, ConversationKind::direct, UserID::random()));
    openChatHistoryWindow(model.get(), nullptr, conversation);
    // The second call must find the window of the first, so one window is counted after both.
    openChatHistoryWindow(model.get(), nullptr, conversation);
    ASSERT_EQ(windows().size(), 1);
    ChatHistoryWindow* content = windows().front();
    ASSERT_TRUE(waitUntil([&] { return !content->isLoading(); }));
    EXPECT_EQ(content->footerText(), QStringLiteral("暂无聊天记录"));
    EXPECT_EQ(content->window()->minimumSize(), QSize(440, 420));
    content->window()->close();
    // close() leaves the window to be deleted later; delivering that deletion here ends it within
    // this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows().isEmpty());
}

// Searching over the store the way a person does: the query typed, cleared with the button, a
// category tapped, another query, the window closed. Each page's request went to a worker and
// once released the typed query's text twice, and the window read it after it was freed.
TEST_F(ChatHistoryWindowTest, TypingClearingAndFilteringOverTheStoreKeepsTheQueryIntact)
{
    model->store().saveConversation(ConversationRecord::make(conversation, ConversationKind::direct, UserID::random()));
    for (const QString& body : {QStringLiteral("aaaa 第一条"), QStringLiteral("B-50 第二条"), QStringLiteral("其他")}) {
        MessageRecord m = record(QDateTime::currentMSecsSinceEpoch(), body);
        // These go into the model's own store, as the window from the opener does not use the
        // fixture's page().
        ASSERT_TRUE(model->store().storeMessage(m, false, std::nullopt));
    }
    openChatHistoryWindow(model.get(), nullptr, conversation);
    ASSERT_EQ(windows().size(), 1);
    ChatHistoryWindow* content = windows().front();
    // Waits for the end of loading and the expected count together, since right after a key or a
    // click the old results may still be listed.
    const auto loaded = [&](size_t count) {
        return waitUntil([&] { return !content->isLoading() && content->results().size() == count; });
    };
    ASSERT_TRUE(loaded(3));
    auto* search = content->findChild<QLineEdit*>(QStringLiteral("historySearch"));
    auto* clear = content->findChild<QPushButton*>(QStringLiteral("historyClear"));
    auto* media = content->findChild<QPushButton*>(QStringLiteral("historyChip-") +
                                                   chatHistoryCategoryText(ChatHistoryCategory::media));
    ASSERT_TRUE(search && clear && media);
    // Three rounds over one window, so each query text is set, replaced and let go several times.
    // Each round ends unfiltered with three results, which is where the next one begins.
    for (int round = 0; round < 3; ++round) {
        QTest::keyClicks(search, QStringLiteral("aaaa"));
        ASSERT_TRUE(loaded(1));
        EXPECT_EQ(content->query(), QStringLiteral("aaaa"));
        QTest::mouseClick(clear, Qt::LeftButton);
        ASSERT_TRUE(loaded(3));
        QTest::keyClicks(search, QStringLiteral("B-50"));
        ASSERT_TRUE(loaded(1));
        EXPECT_EQ(content->results().front().body, QStringLiteral("B-50 第二条"));
        // Emptied by keyboard this time, the other way to clear the field besides the button.
        search->selectAll();
        QTest::keyClick(search, Qt::Key_Backspace);
        ASSERT_TRUE(loaded(3));
        QTest::mouseClick(media, Qt::LeftButton);
        // The three records are plain text, so the media category matches none; a second tap takes
        // the filter off again.
        ASSERT_TRUE(loaded(0));
        QTest::mouseClick(media, Qt::LeftButton);
        ASSERT_TRUE(loaded(3));
    }
    // Typed and closed without waiting, so a search may still be under way when the window is
    // deleted.
    QTest::keyClicks(search, QStringLiteral("aaaa"));
    content->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows().isEmpty());
}

// The account's messages are not left on screen once it has signed out.
TEST_F(ChatHistoryWindowTest, SigningOutClosesTheHistoryWindows)
{
    model->store().saveConversation(ConversationRecord::make(conversation, ConversationKind::direct, UserID::random()));
    ConversationRecord other = ConversationRecord::make(ConversationID::random(), ConversationKind::direct, UserID::random());
    model->store().saveConversation(other);
    openChatHistoryWindow(model.get(), nullptr, conversation);
    openChatHistoryWindow(model.get(), nullptr, other.convID);
    // Two conversations, so signing out has to close every history window and not just the one
    // opened last.
    ASSERT_EQ(windows().size(), 2);
    runTask(model->performLogout(AppModel::LogoutOptions{}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows().isEmpty());
}

} // namespace
} // namespace tessarin::test
