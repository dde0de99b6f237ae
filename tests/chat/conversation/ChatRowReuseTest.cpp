#include "tests/chat/conversation/ConversationFixture.h"

#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Bubbles/MessageSendFooter.h"
#include "Tessarin/Chat/Bubbles/SelectableMessageText.h"
#include "Tessarin/Chat/Bubbles/TextBubble.h"
#include "Tessarin/Chat/Bubbles/TimeSeparator.h"
#include "Tessarin/Chat/Conversation/ChatMessageRow.h"
#include "Tessarin/Chat/Conversation/ChatTimelineController.h"
#include "Tessarin/Chat/Selection/MacMessageSelection.h"
#include "Tessarin/Chat/Timeline/TimelineRowHost.h"
#include "Tessarin/Contacts/GroupNoticeRow.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTextCursor>

namespace tessarin::test {
namespace {

class ChatRowReuseTest : public ConversationFixture {
protected:
    // What a reader can tell of a row: a row taken over from another message must show exactly
    // what a row built for its message shows.
    struct Shown {
        MessageID message;
        QString text;
        QString accessibleName;
        MessageSendState::Footer footer = MessageSendState::Footer::none;
        bool hasQuote = false;
        bool hasText = false;
        bool selectedText = false;
        Qt::CursorShape pointer = Qt::ArrowCursor;
        int menus = 0;
        int height = 0;
        bool operator==(const Shown&) const = default;
    };
    static Shown shown(ChatMessageRow& row)
    {
        MessageBubble* bubble = row.bubble();
        auto* text = qobject_cast<TextBubble*>(bubble->contentWidget());
        return {row.message().msgID,
                bubble->plainText(),
                bubble->accessibleName(),
                bubble->footer(),
                bubble->quoteWidget() != nullptr,
                text != nullptr,
                text && text->text()->textCursor().hasSelection(),
                text ? text->text()->viewport()->cursor().shape() : Qt::ArrowCursor,
                int(row.findChildren<QMenu*>().size()),
                row.heightForWidth(700)};
    }
    static void PrintTo(const Shown& s, std::ostream* out)
    {
        *out << qPrintable(s.text) << " / " << qPrintable(s.accessibleName) << " footer " << int(s.footer) << " quote "
             << s.hasQuote << " selected " << s.selectedText << " pointer " << int(s.pointer) << " menus " << s.menus << " height " << s.height;
    }
    friend void PrintTo(const Shown& s, std::ostream* out) { ChatRowReuseTest::PrintTo(s, out); }

    // Scrolls the open page from the bottom to the top, 150 points a step, and hands every entry
    // shown after each step to `check`.
    void scrollUpThroughShownEntries(const std::function<void(int index, const ChatTimelineEntry&)>& check)
    {
        NativeChatTimeline* timeline = view->timeline();
        timeline->scrollToBottom();
        settle();
        for (int step = 0; step < 400 && timeline->scrollOffset() > 0; ++step) {
            timeline->scrollToOffset(timeline->scrollOffset() - 150, false);
            settle();
            const auto range = timeline->lastVisibleRange();
            ASSERT_TRUE(range);
            for (int index = range->first; index < range->second; ++index)
                check(index, view->timelineController()->entries().at(index)->entry);
        }
    }
};

// Each case leaves the row in a state of its own message, then hands the row to another message.
TEST_F(ChatRowReuseTest, ARowShowingAnotherMessageKeepsNothingOfTheOneBefore)
{
    MacMessageSelection selection;
    ChatRowContext context(model.get(), services.get(), &selection);
    auto quoting = [&](MessageRecord m, const MessageRecord& quoted) {
        m.payload = MessagePayload::text(*m.body, MessagePayload::Quote{quoted.msgID.hex(), quoted.senderUserID.hex(),
                                                                        QStringLiteral("引用的话")})
                        .encode();
        m.replyTo = quoted.msgID;
        return m;
    };
    const MessageRecord earlier = message(0, QStringLiteral("早先的一句"));
    struct Case {
        const char* name;
        MessageRecord before;
        MessageRecord after;
        // What the reader did with the row before it was handed over.
        std::function<void(ChatMessageRow&)> use;
    };
    MessageRecord failed = message(1, QStringLiteral("没发出去"), true);
    failed.state = MessageState::failed;
    MessageRecord pending = message(2, QStringLiteral("发送中"), true);
    pending.state = MessageState::pending;
    MessageRecord recalled = message(3, QStringLiteral("撤回了"));
    recalled.recalled = true;
    const std::vector<Case> cases = {
        // The same words in another message: the text is not laid out again, its selection must go.
        {"selected text, same words", message(4, QStringLiteral("你好 https://example.com/a")),
         message(5, QStringLiteral("你好 https://example.com/a")),
         [](ChatMessageRow& row) {
             auto* text = qobject_cast<TextBubble*>(row.bubble()->contentWidget())->text();
             QTextCursor all(text->document());
             all.select(QTextCursor::Document);
             text->setTextCursor(all);
             // Over the link: the pointer becomes a hand.
             QTextCursor inLink(text->document());
             inLink.setPosition(10);
             QTest::mouseMove(text->viewport(), text->cursorRect(inLink).center());
             EXPECT_EQ(text->viewport()->cursor().shape(), Qt::PointingHandCursor);
         }},
        {"open menus", message(6, QStringLiteral("右键")), message(7, QStringLiteral("另一句")),
         [](ChatMessageRow& row) {
             row.bubble()->buildContextMenu()->popup(QPoint(0, 0));
             qobject_cast<TextBubble*>(row.bubble()->contentWidget())->text()->buildMenu(QPoint(1, 1));
         }},
        // A bubble that saw its message fail confirms "已发送" once that message goes out: another
        // message that was sent all along has no footer.
        {"failed send", failed, message(8, QStringLiteral("早就发出了"), true), {}},
        {"pending send", pending, message(9, QStringLiteral("也发出了"), true), {}},
        {"quote", quoting(message(10, QStringLiteral("回复")), earlier), message(11, QStringLiteral("不回复")), {}},
        {"to a quote", message(12, QStringLiteral("不回复")), quoting(message(13, QStringLiteral("回复")), earlier), {}},
        {"recalled", recalled, message(14, QStringLiteral("没撤回"), false), {}},
        {"to recalled", message(15, QStringLiteral("会撤回")), recalled, {}},
        {"long to short", message(16, QString(400, QChar(u'长'))), message(17, QStringLiteral("短")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatMessageRow row(&context, c.before, std::make_shared<MessageRowState>());
        row.resize(700, row.heightForWidth(700));
        row.show();
        if (c.use)
            c.use(row);
        ASSERT_TRUE(row.rebind(c.after, std::make_shared<MessageRowState>()));
        ChatMessageRow fresh(&context, c.after, std::make_shared<MessageRowState>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(shown(row), shown(fresh));
        // The failed message's confirmation would come with its next state, the same for both.
        MessageRecord later = c.after;
        later.state = MessageState::delivered;
        ASSERT_TRUE(row.rebind(later, std::make_shared<MessageRowState>()));
        EXPECT_EQ(row.bubble()->footer(), MessageSendState::Footer::none);
    }
}

// Its parts keep what they were made with: the side, the text scale, the appearance's colours.
TEST_F(ChatRowReuseTest, ARowIsNotHandedToAMessageOfTheOtherSideOrAfterTheScaleOrAppearanceChanged)
{
    MacMessageSelection selection;
    ChatRowContext context(model.get(), services.get(), &selection);
    auto other = [&](double at) { return message(at, QStringLiteral("也是对方的")); };
    ChatMessageRow row(&context, message(1, QStringLiteral("对方的")), std::make_shared<MessageRowState>());
    EXPECT_FALSE(row.rebind(message(0, QStringLiteral("我的"), true), std::make_shared<MessageRowState>()));
    QPalette dark = row.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    row.setPalette(dark);
    EXPECT_FALSE(row.rebind(other(2), std::make_shared<MessageRowState>()));
    row.setPalette(QPalette());
    context.textScale = 1.3;
    EXPECT_FALSE(row.rebind(other(3), std::make_shared<MessageRowState>()));
    EXPECT_EQ(row.bubble()->plainText(), QStringLiteral("对方的"));
    context.textScale = 1.0;
    EXPECT_TRUE(row.rebind(other(4), std::make_shared<MessageRowState>()));
}

// Scrolling a long conversation hands the widgets of rows gone out of view to rows coming into
// it: every row shown must be its own message's, and a row the reader had selected text in and
// opened a menu on shows neither once it holds another message.
TEST_F(ChatRowReuseTest, RowsScrolledIntoViewOnWidgetsOfRowsGoneShowTheirOwnMessage)
{
    openLongConversation(300, [this](int i) { return message(i * 400, QStringLiteral("第 %1 条").arg(i), i % 3 == 0); });
    NativeChatTimeline* timeline = view->timeline();
    timeline->scrollToBottom();
    settle();

    QPointer<ChatMessageRow> used = view->row(model->messages().back().msgID);
    ASSERT_TRUE(used);
    const MessageID usedFor = used->message().msgID;
    auto* text = qobject_cast<TextBubble*>(used->bubble()->contentWidget())->text();
    QTextCursor all(text->document());
    all.select(QTextCursor::Document);
    text->setTextCursor(all);
    used->bubble()->buildContextMenu();

    bool takenOver = false;
    scrollUpThroughShownEntries([&](int index, const ChatTimelineEntry& entry) {
        if (entry.isTimeSeparator)
            return;
        ChatMessageRow* row = view->row(entry.message.msgID);
        ASSERT_TRUE(row) << index;
        EXPECT_EQ(row->message().msgID, entry.message.msgID);
        EXPECT_EQ(row->bubble()->plainText(), *entry.message.body);
        EXPECT_TRUE(row->bubble()->accessibleName().contains(*entry.message.body));
        if (row == used && entry.message.msgID != usedFor) {
            takenOver = true;
            EXPECT_FALSE(qobject_cast<TextBubble*>(row->bubble()->contentWidget())->text()->textCursor().hasSelection());
            EXPECT_TRUE(row->findChildren<QMenu*>().isEmpty());
        }
    });
    EXPECT_GT(timeline->counters().reusedContents, 0);
    EXPECT_TRUE(takenOver) << "the row scrolled away never showed another message";
}


// Separators and group notices scrolled into view take over those gone out of it: each shows its
// own time or line, a notice with nothing to say none (not the one before it).
TEST_F(ChatRowReuseTest, SeparatorsAndNoticesScrolledIntoViewShowTheirOwnText)
{
    const UserID carol = UserID::random();
    openLongConversation(300, [&](int i) {
        // 400 seconds apart: a separator in front of every message.
        MessageRecord m = message(i * 400, QStringLiteral("第 %1 条").arg(i));
        if (i % 3 == 1) {
            m.kind = QStringLiteral("groupNotice");
            m.body.reset();
            m.payload = i % 7 == 0 ? QByteArray("not a notice")
                                   : GroupNotice{i % 2 ? GroupNotice::Operation::add : GroupNotice::Operation::remove,
                                                 bob, {carol}, std::nullopt, std::uint32_t(i)}
                                         .toJson();
        }
        return m;
    });
    ConversationTimeline* timeline = view->timeline();
    // Each widget and the row it showed first (a pointer of a widget since deleted is another's).
    QHash<QWidget*, std::pair<QPointer<QWidget>, QString>> shownFirst;
    QSet<QString> kindsTakenOver;
    scrollUpThroughShownEntries([&](int index, const ChatTimelineEntry& entry) {
        if (!entry.isTimeSeparator && !isGroupNotice(entry.message))
            return;
        auto* host = qobject_cast<TimelineRowHost*>(timeline->rowWidget(entry.id()));
        ASSERT_TRUE(host && host->content()) << index;
        QWidget* content = host->content();
        const QString id = ConversationTimeline::itemID(entry.id());
        if (entry.isTimeSeparator) {
            auto* separator = qobject_cast<TimeSeparator*>(content);
            ASSERT_TRUE(separator) << index;
            EXPECT_EQ(separator->date(), entry.message.sentDate()) << index;
        } else {
            auto* label = qobject_cast<QLabel*>(content);
            ASSERT_TRUE(label) << index;
            EXPECT_EQ(label->text(), GroupNoticeRow::line(model.get(), entry.message).value_or(QString())) << index;
            EXPECT_EQ(host->height(), int(host->fittingHeight(host->width()))) << index;
        }
        const auto first = shownFirst.constFind(content);
        if (first == shownFirst.cend() || !first->first)
            shownFirst.insert(content, {content, id});
        else if (first->second != id)
            kindsTakenOver.insert(entry.isTimeSeparator ? QStringLiteral("separator") : QStringLiteral("notice"));
    });
    EXPECT_EQ(kindsTakenOver, (QSet<QString>{QStringLiteral("separator"), QStringLiteral("notice")}));
}

} // namespace
} // namespace tessarin::test
