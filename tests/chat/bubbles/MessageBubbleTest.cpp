/*
 * Checks the message row from outside: its geometry, menus, recall, send status, attachments,
 * quotes, translation and call records. Most tests build a MessageRecord with the helpers below,
 * hand it with the fixture's inputs and environment to a MessageBubble, then read back its widgets
 * or the calls the fixture recorded. Two clocks move separately: the fixture's `now` decides the
 * recall window, while the manual scheduler drives the timers of the send footer. Tests that show
 * several messages in one bubble compare it with a bubble freshly made for the same message. Drag
 * data, file card states, saved copies and call texts are tested on their own classes, without a
 * message row around them.
 */
#include "tests/chat/bubbles/BubbleTestSupport.h"

#include "Tessarin/Attachments/AttachmentSaveAs.h"
#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/AttachmentContent.h"
#include "Tessarin/Chat/Bubbles/BubbleTail.h"
#include "Tessarin/Chat/Bubbles/CallRecordBubble.h"
#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Bubbles/MessageSendFooter.h"
#include "Tessarin/Chat/Bubbles/SelectableMessageText.h"
#include "Tessarin/Chat/Bubbles/StackedImagePreview.h"
#include "Tessarin/Chat/Bubbles/TextBubble.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Chat/Timeline/QuotePreviewPopover.h"
#include "Tessarin/Design/DesignTokens.h"
#include "tests/support/SwitchedScreens.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// Milliseconds since the epoch. Every record from message() carries this time and the fixture's
// clock starts at it, so a message has age zero until a test moves `now`.
constexpr qint64 sentAt = 1'800'000'000'000;

// A bubble with recording services, on a manual clock.
struct BubbleFixture {
    // First, so it ends after the bubbles that wait for it.
    LocalImageThumbnailLoader thumbnails;
    // Time here passes only through advance(), so a footer timer can be checked one millisecond
    // before and at its limit. It does not move `now`.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // The environment reads this through a lambda, so a new value counts for bubbles that already
    // exist.
    qint64 now = sentAt;
    // Keeps repeats and order: two clicks on retry leave the same ID here twice.
    QList<MessageID> delivered;
    QList<QPair<MessageID, ConversationID>> recalled;
    // The answer the fake recall question gives. False stands for a cancelled question: the
    // confirmed callback is simply not run.
    bool confirm = true;
    bool callInProgress = false;
    // The callback last passed to watchCalls. There is one slot, so a later registration from the
    // same fixture replaces the earlier one.
    std::function<void()> callsChanged;
    // Shared by all inputs made from this fixture. A group expanded in one message therefore
    // counts as expanded for the next, unless the test gives that one a row state of its own.
    std::shared_ptr<MessageRowState> rowState = std::make_shared<MessageRowState>();
    // Assigned to the inputs as it stands when inputs() is called, so records have to be added
    // before that.
    QHash<BlobID, AttachmentRecord> records;

    // The lambdas capture `this` and the loader is passed by address, so the fixture has to stay
    // where it is and outlive each bubble that holds the environment.
    MessageBubbleEnvironment environment(bool compact = false)
    {
        MessageBubbleEnvironment env;
        env.scheduler = scheduler;
        env.thumbnails = &thumbnails;
        env.compactWindow = compact;
        env.now = [this] { return now; };
        env.services.deliver = [this](const MessageID& id) { delivered.append(id); };
        env.services.recall = [this](const MessageID& id, const ConversationID& c) { recalled.append({id, c}); };
        // Answers within the call itself, so a test can look at `recalled` as soon as the recall
        // action returns.
        env.services.confirmRecall = [this](QWidget*, const std::function<void()>& confirmed) {
            if (confirm)
                confirmed();
        };
        env.services.callInProgress = [this] { return callInProgress; };
        // The owner object is ignored: the stored callback stays set after the bubble that
        // registered it is gone, so tests call it while the bubble lives.
        env.services.watchCalls = [this](QObject*, std::function<void()> changed) { callsChanged = std::move(changed); };
        return env;
    }

    MessageBubbleInputs inputs(MessageRecord message)
    {
        MessageBubbleInputs in;
        in.message = std::move(message);
        in.senderName = QStringLiteral("安妮");
        in.rowState = rowState;
        in.attachments = records;
        in.localURL = [](const AttachmentRecord& r) -> std::optional<QUrl> {
            if (!r.localPath)
                return std::nullopt;
            return QUrl::fromLocalFile(QStringLiteral("/vault/") + *r.localPath);
        };
        // Previews follow the same rule as the files, so an attachment has both or neither.
        in.previewURL = in.localURL;
        return in;
    }

    // Gives the row the height it asks for at 800 wide and shows it, so that positions and sizes
    // of its children can be read straight away. The caller owns the result.
    std::unique_ptr<MessageBubble> bubble(MessageRecord message, bool compact = false)
    {
        auto view = std::make_unique<MessageBubble>(inputs(std::move(message)), environment(compact));
        view->resize(800, view->heightForWidth(800));
        view->show();
        return view;
    }

    // The state is ready even without a local path, so the path alone tells a downloaded file from
    // one that is not. A second call for the same blob number replaces the first record.
    void addRecord(int blob, std::optional<QString> localPath, std::optional<QString> name = std::nullopt)
    {
        AttachmentRecord record;
        record.blobID = BlobID::fromHex(blobHex(blob));
        record.localPath = std::move(localPath);
        record.name = std::move(name);
        record.state = AttachmentState::ready;
        records.insert(record.blobID, record);
    }
};

// Each call draws new random IDs, so a test that compares IDs has to keep the record it passed in.
// No payload is set; callers that need attachments, a quote or a call outcome add one.
MessageRecord message(const QString& kind, std::optional<QString> body, bool outgoing = false,
                      MessageState state = MessageState::delivered)
{
    MessageRecord m;
    m.msgID = MessageID::random();
    m.convID = ConversationID::random();
    m.senderUserID = UserID::random();
    m.sentAt = sentAt;
    m.kind = kind;
    m.body = std::move(body);
    m.outgoing = outgoing;
    m.state = state;
    return m;
}

// A message of `count` pictures, blobs from `first` on.
MessageRecord imageGroup(int first, int count, std::optional<QString> caption = std::nullopt)
{
    QList<MessagePayload::Attachment> pictures;
    // The end is exclusive: imageGroup(11, 5) gives blobs 11 to 15, named p11.jpg to p15.jpg. A
    // different `first` keeps the pictures of two groups apart.
    for (int i = first; i < first + count; ++i)
        pictures.append(attachment(blobHex(i), QStringLiteral("p%1.jpg").arg(i)));
    MessageRecord m = message("image", std::move(caption));
    m.payload = payload(MessagePayload::Kind::image, pictures);
    return m;
}

// The body stays null, so the name a card shows can come from the payload's attachment but not
// from the message text.
MessageRecord fileMessage(int blob, const QString& name)
{
    MessageRecord m = message("file", std::nullopt);
    m.payload = payload(MessagePayload::Kind::file, {attachment(blobHex(blob), name)});
    return m;
}

// Keeps the order of the actions. Comparing the result thus checks order too, and an index found
// in it can be used on the action list itself.
QStringList titles(const QList<MessageTextAction>& actions)
{
    QStringList result;
    for (const MessageTextAction& action : actions)
        result.append(action.title);
    return result;
}

void settle()
{
    // processEvents() does not deliver deleteLater() requests made outside a running event loop,
    // so they are sent by hand first. Without this, replaced widgets would still be found among
    // the children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

// Works through the row at a width of 800 from both sides, then the width limit, then the outline
// of the tail.
TEST(MessageBubbleTest, RowGeometryPutsTheAvatarOutsideAndTheTailOnTheBubblesEdge)
{
    BubbleFixture fixture;
    auto incoming = fixture.bubble(message(QStringLiteral("text"), QStringLiteral("你好")));
    MessageBubble::Geometry in = incoming->geometryForWidth(800);
    EXPECT_EQ(in.avatar, QRect(20, 10, 36, 36));
    // The column starts 8 past the avatar: 20 + 36 + 8 = 64.
    EXPECT_EQ(in.column.left(), 64);
    ASSERT_TRUE(in.textBubble && in.tail);
    // The tail is 5 wide and begins 5 before the bubble, so the two touch without a gap or an
    // overlap.
    EXPECT_EQ(*in.tail, QRect(in.textBubble->left() - 5, in.textBubble->top() + 12, 5, 10));
    EXPECT_EQ(incoming->fillColor(), DesignTokens::incomingBubble().resolve(Appearance::light));
    EXPECT_FALSE(in.footer);

    auto outgoing = fixture.bubble(message(QStringLiteral("text"), QStringLiteral("你好"), true));
    MessageBubble::Geometry out = outgoing->geometryForWidth(800);
    // The mirror image of the incoming row: 800 - 20 - 36 = 744.
    EXPECT_EQ(out.avatar, QRect(744, 10, 36, 36));
    // QRect::right() is left + width - 1, so one is added to get the edge itself. It lies 8 before
    // the avatar: 744 - 8 = 736.
    EXPECT_EQ(out.column.right() + 1, 736);
    ASSERT_TRUE(out.textBubble && out.tail);
    EXPECT_EQ(*out.tail, QRect(out.textBubble->right() + 1, out.textBubble->top() + 12, 5, 10));
    // The outgoing fill is pinned by value, while the incoming one above is compared with its
    // design token and follows it when that changes.
    EXPECT_EQ(outgoing->fillColor(), QColor::fromRgbF(0.616f, 0.941f, 0.616f));

    // One unbroken run of 500 letters in a row of 2000 would fill far more than the limit, so the
    // column has to stop at 420 instead of growing with the window.
    auto wide = fixture.bubble(message(QStringLiteral("text"), QString(500, QLatin1Char('x'))));
    EXPECT_EQ(wide->geometryForWidth(2000).column.width(), 420);
    // Rows get their height from heightForWidth() and place their parts by geometryForWidth(). If
    // the two disagreed, content would be cut off or leave a gap.
    EXPECT_EQ(wide->heightForWidth(2000), wide->geometryForWidth(2000).height);

    // Both outlines start at the top of the side that touches the bubble, go to the tip and end at
    // the bottom. The tip is at x = 5 for an outgoing tail and at x = 0 for an incoming one.
    const QPainterPath outTail = bubbleTailPath(true, QRectF(0, 0, 5, 10));
    const QPainterPath inTail = bubbleTailPath(false, QRectF(0, 0, 5, 10));
    auto point = [](const QPainterPath& path, int i) { return QPointF(path.elementAt(i).x, path.elementAt(i).y); };
    EXPECT_EQ(point(outTail, 0), QPointF(0, 0));
    EXPECT_EQ(point(outTail, 1), QPointF(5, 5));
    EXPECT_EQ(point(outTail, 2), QPointF(0, 10));
    EXPECT_EQ(point(inTail, 0), QPointF(5, 0));
    EXPECT_EQ(point(inTail, 1), QPointF(0, 5));
    EXPECT_EQ(point(inTail, 2), QPointF(5, 10));
}

// The expected titles are compared in order, so moving a menu item fails a case just as dropping
// it does. The clock stays at sentAt throughout, which keeps the recall window open: here
// direction and state alone decide on 撤回.
TEST(MessageBubbleTest, ActionListsFollowKindDirectionStateAndFiles)
{
    BubbleFixture fixture;
    // Blobs 1, 3 and 4 have a local path, 2 and 5 have none. The cases below refer to them by
    // these numbers when they expect 打开 or 另存为….
    fixture.addRecord(1, QStringLiteral("a.pdf"), QStringLiteral("a.pdf"));
    fixture.addRecord(2, std::nullopt, QStringLiteral("b.pdf"));
    fixture.addRecord(3, QStringLiteral("p1.jpg"));
    fixture.addRecord(4, QStringLiteral("p2.jpg"));
    fixture.addRecord(5, std::nullopt);

    // Takes the message by value and returns it, so that a payload can be added inside the table.
    auto withPayload = [](MessageRecord m, QByteArray payload) {
        m.payload = std::move(payload);
        return m;
    };
    struct Case {
        const char* name;
        MessageRecord message;
        bool selecting;
        QStringList expected;
    };
    // The order of the rows matters: further down, cases[3] is reused as the text with an empty
    // body and cases[7] as the image with a caption. Add new rows at the end, or change those
    // indices too. Note that a pending message lacks 撤回 although it is the user's own and recent.
    const QList<Case> cases{
        {"incoming text", message("text", QStringLiteral("你好")), false,
         {"复制", "转发", "收藏", "删除", "多选", "引用", "提醒", "连续朗读", "翻译"}},
        {"own text sent a minute ago", message("text", QStringLiteral("你好"), true), false,
         {"复制", "转发", "收藏", "删除", "多选", "引用", "撤回", "提醒", "连续朗读", "翻译"}},
        {"own pending text", message("text", QStringLiteral("你好"), true, MessageState::pending), false,
         {"复制", "转发", "收藏", "删除", "多选", "引用", "提醒", "连续朗读", "翻译"}},
        {"text with an empty body", message("text", QString()), false,
         {"复制", "转发", "收藏", "删除", "多选", "引用", "提醒", "连续朗读", "翻译"}},
        {"call log", message("callLog", QStringLiteral("x")), false, {"删除", "多选"}},
        {"file named by its body, on disk",
         withPayload(message("file", QStringLiteral("a.pdf")), payload(MessagePayload::Kind::file, {attachment(blobHex(1), QStringLiteral("a.pdf"))})),
         false, {"转发", "收藏", "引用", "删除", "多选", "提醒", "连续朗读", "打开", "另存为…"}},
        {"file not downloaded",
         withPayload(message("file", QStringLiteral("b.pdf")), payload(MessagePayload::Kind::file, {attachment(blobHex(2), QStringLiteral("b.pdf"))})),
         false, {"转发", "收藏", "引用", "删除", "多选", "提醒", "连续朗读"}},
        {"image with a caption",
         withPayload(message("image", QStringLiteral("看这里")), payload(MessagePayload::Kind::image, {attachment(blobHex(3)), attachment(blobHex(4)), attachment(blobHex(5))})),
         false, {"复制", "转发", "收藏", "引用", "删除", "多选", "提醒", "另存为…"}},
        {"voice without a body", withPayload(message("voice", std::nullopt), payload(MessagePayload::Kind::voice, {attachment(blobHex(5))})),
         false, {"转发", "收藏", "引用", "删除", "多选", "提醒"}},
        {"another kind", message("location", std::nullopt), false, {"转发", "收藏", "删除", "多选", "提醒"}},
        {"any message while selecting", message("text", QStringLiteral("你好")), true, {}},
    };
    for (const Case& c : cases) {
        MessageBubbleInputs in = fixture.inputs(c.message);
        // While rows are being selected the list is empty, whatever the message would offer
        // otherwise.
        in.selectionActive = c.selecting;
        MessageBubble bubble(in, fixture.environment());
        EXPECT_EQ(titles(bubble.messageActions()), c.expected) << c.name;
    }

    // A recalled message has no actions, and buildContextMenu() then returns null, not an empty
    // menu, so callers have to check the pointer. The notice speaks of 你 for the user's own
    // message and names the sender for one received.
    MessageRecord recalled = message("text", QString(), true);
    recalled.recalled = true;
    MessageBubble notice(fixture.inputs(recalled), fixture.environment());
    EXPECT_TRUE(notice.messageActions().isEmpty());
    EXPECT_EQ(notice.buildContextMenu(), nullptr);
    EXPECT_EQ(notice.recalledNoticeText(), QStringLiteral("你撤回了一条消息"));
    recalled.outgoing = false;
    EXPECT_EQ(MessageBubble(fixture.inputs(recalled), fixture.environment()).recalledNoticeText(),
              QStringLiteral("安妮撤回了一条消息"));

    // Two of the three images are on disk: exactly those are saved.
    MessageBubble images(fixture.inputs(cases[7].message), fixture.environment());
    EXPECT_EQ(images.saveAsItems().size(), 2);
    // Without any text to show, plainText() falls back to a label in brackets: here for an empty
    // string, and below for an image whose body is null.
    EXPECT_EQ(MessageBubble(fixture.inputs(cases[3].message), fixture.environment()).plainText(), QStringLiteral("[text]"));
    EXPECT_EQ(MessageBubble(fixture.inputs(message("image", std::nullopt)), fixture.environment()).plainText(),
              QStringLiteral("[图片]"));
}

// Moves the clock around the limit of 120 seconds: 119 and 120 are allowed, 121 is not.
TEST(MessageBubbleTest, RecallIsOfferedWithinTwoMinutesAndCheckedAgainOnConfirmation)
{
    BubbleFixture fixture;
    const MessageRecord own = message("text", QStringLiteral("撤回我"), true);
    fixture.now = sentAt + 119'000;
    MessageBubble bubble(fixture.inputs(own), fixture.environment());
    QList<MessageTextAction> actions = bubble.messageActions();
    ASSERT_TRUE(titles(actions).contains(QStringLiteral("撤回")));

    // Confirmed two seconds later: the window has closed, nothing is asked of the model.
    fixture.now = sentAt + 121'000;
    // The action was listed at 119 seconds and is carried out at 121, so it has to read the clock
    // again and cannot rely on having been offered. The fixture's question says yes at once, so an
    // empty list means that the time check stopped the recall.
    actions.at(int(titles(actions).indexOf(QStringLiteral("撤回")))).perform();
    EXPECT_TRUE(fixture.recalled.isEmpty());
    EXPECT_FALSE(titles(bubble.messageActions()).contains(QStringLiteral("撤回")));

    // Exactly two minutes still counts: the limit is inclusive.
    fixture.now = sentAt + 120'000;
    bubble.confirmRecall();
    ASSERT_EQ(fixture.recalled.size(), 1);
    EXPECT_EQ(fixture.recalled.first().first, own.msgID);
    EXPECT_EQ(fixture.recalled.first().second, own.convID);

    // The window is still open here, so the unchanged count comes from the refused question alone.
    fixture.confirm = false;
    bubble.confirmRecall();
    EXPECT_EQ(fixture.recalled.size(), 1);

    // A local clock behind the sending time gives an age of -1 ms, and a negative age does not
    // count as recent. Age zero does, as the list for the user's own text above shows.
    fixture.now = sentAt - 1;
    EXPECT_FALSE(bubble.recallAllowed());
}

// The text's and the file card's own menus show the actions of the bubble's last render; the
// recall item went on being offered (and then did nothing) long after its two minutes.
TEST(MessageBubbleTest, AMenuOffersRecallOnlyWhileItCanStillBeDone)
{
    // Takes over the menu it is given and deletes it on return; the titles are copied out first.
    auto menuTitles = [](QMenu* built) {
        std::unique_ptr<QMenu> menu(built);
        QStringList titles;
        for (const QAction* action : menu->actions())
            titles.append(action->text());
        return titles;
    };
    struct Case {
        const char* name;
        MessageRecord message;
        // Called twice on the same bubble, once inside the window and once after it.
        std::function<QMenu*(MessageBubble&)> menu;
    };
    // No record is added for this blob, so the card has no file on disk. The message's own
    // actions, among them 撤回, have to appear in its menu all the same.
    MessageRecord file = message("file", QStringLiteral("报告.pdf"), true);
    file.payload = payload(MessagePayload::Kind::file, {attachment(blobHex(1), QStringLiteral("报告.pdf"))});
    const Case cases[] = {
        {"the text's menu", message("text", QStringLiteral("撤回我"), true),
         [](MessageBubble& b) {
             auto* text = qobject_cast<TextBubble*>(b.contentWidget());
             // The empty menu makes a missing widget fail the check for 撤回 below instead of
             // crashing on a null pointer.
             return text ? text->text()->buildMenu(QPoint(1, 1)) : new QMenu;
         }},
        {"the file card's menu", file,
         [](MessageBubble& b) {
             auto* card = b.findChild<AttachmentBubble*>();
             return card ? card->makeContextMenu() : new QMenu;
         }},
        {"the row's menu", message("text", QStringLiteral("撤回我"), true),
         [](MessageBubble& b) { return b.buildContextMenu(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BubbleFixture fixture;
        fixture.now = sentAt + 1'000;
        MessageBubble bubble(fixture.inputs(c.message), fixture.environment());
        EXPECT_TRUE(menuTitles(c.menu(bubble)).contains(QStringLiteral("撤回")));
        // Nothing but the clock changes: the bubble gets no new inputs and is not rendered again.
        // The second menu therefore has to leave out 撤回 when it is built.
        fixture.now = sentAt + 121'000;
        const QStringList late = menuTitles(c.menu(bubble));
        EXPECT_FALSE(late.contains(QStringLiteral("撤回")));
        // Shows that the late menu still carries the message's other actions, so that 撤回 is not
        // missing merely because the menu came out empty.
        EXPECT_TRUE(late.contains(QStringLiteral("提醒")));
    }
}

// The question must belong to something that outlives the row, as the row can be replaced while
// the user is still deciding. Both answers are tried.
TEST(MessageBubbleTest, RecallConfirmationOutlivesARebuiltRow)
{
    for (const bool answerRecall : {true, false}) {
        BubbleFixture fixture;
        const MessageRecord own = message("text", QStringLiteral("撤回我"), true);
        fixture.now = sentAt + 1'000;
        MessageBubbleEnvironment environment = fixture.environment();
        environment.services.confirmRecall = nullptr; // the production question
        QWidget window;
        // Made with new because the test deletes it half way through; until then the window is its
        // parent.
        auto* bubble = new MessageBubble(fixture.inputs(own), environment, &window);
        window.show();
        bubble->confirmRecall();
        // findChild() also searches below the bubble, so finding the box does not yet show who
        // owns it. Using it after the bubble has been deleted does.
        auto* box = window.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());

        // A receipt rebuilds the row while the question is up.
        delete bubble;
        const QString answer = answerRecall ? QStringLiteral("撤回") : QStringLiteral("取消");
        QPushButton* button = nullptr;
        // The button is looked up by its label, since that is what the user chooses by.
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == answer)
                button = qobject_cast<QPushButton*>(candidate);
        }
        ASSERT_NE(button, nullptr);
        button->click();
        // The closed box is removed through a deferred delete, which has to be delivered before
        // the check that none is left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.findChild<QMessageBox*>(), nullptr);
        // With the bubble gone, the recall has to run from what the question kept for itself: the
        // message, the conversation and the service. Cancelling must leave no call at all.
        ASSERT_EQ(fixture.recalled.size(), answerRecall ? 1 : 0);
        if (answerRecall) {
            EXPECT_EQ(fixture.recalled.first().first, own.msgID);
        }
    }
}

// Follows one message from pending through failure and retry to delivery, using the same bubble
// and handing it the changed record each time.
TEST(MessageBubbleTest, SendStateShowsTroubleOnlyAndTheConfirmationForTwoSeconds)
{
    BubbleFixture fixture;
    MessageRecord own = message("text", QStringLiteral("发出去"), true, MessageState::pending);
    MessageBubble bubble(fixture.inputs(own), fixture.environment());
    // An outgoing message has a footer widget from the start, even while its state is none. The
    // pointer is used to the end of the sequence, so setInputs() has to update this widget and not
    // replace it.
    auto* footer = static_cast<MessageSendFooter*>(bubble.footerWidget());
    ASSERT_NE(footer, nullptr);
    // The notice waits 1500 ms, so that a quick send does not make it flash: at 1499 there is
    // none, one millisecond later there is.
    fixture.scheduler->advance(1499);
    EXPECT_EQ(bubble.footer(), MessageSendState::Footer::none);
    fixture.scheduler->advance(1);
    EXPECT_EQ(bubble.footer(), MessageSendState::Footer::pending);
    EXPECT_EQ(footer->text(), QStringLiteral("发送中…"));
    // Each click asks for a delivery of its own; the footer does not swallow the second one.
    footer->retryButton()->click();
    footer->retryButton()->click();
    EXPECT_EQ(fixture.delivered, (QList<MessageID>{own.msgID, own.msgID}));

    own.state = MessageState::failed;
    bubble.setInputs(fixture.inputs(own));
    // A failure shows at once, without the delay that the pending notice has.
    EXPECT_EQ(footer->text(), QStringLiteral("发送失败"));

    // Retried: quiet while pending, then "已发送" for two seconds, a delivery meanwhile changing nothing.
    own.state = MessageState::pending;
    bubble.setInputs(fixture.inputs(own));
    EXPECT_EQ(bubble.footer(), MessageSendState::Footer::none);
    // Short of the 1500 ms, so no pending notice has come up again when the message turns out to
    // be sent. The confirmation is owed to the earlier failure.
    fixture.scheduler->advance(500);
    own.state = MessageState::sent;
    bubble.setInputs(fixture.inputs(own));
    EXPECT_EQ(footer->text(), QStringLiteral("已发送"));
    // The change to delivered comes half way through the two seconds and must neither end nor
    // restart them: 1000 + 999 = 1999 ms still shows the confirmation, and 2000 ms does not.
    fixture.scheduler->advance(1000);
    own.state = MessageState::delivered;
    bubble.setInputs(fixture.inputs(own));
    fixture.scheduler->advance(999);
    EXPECT_EQ(bubble.footer(), MessageSendState::Footer::sent);
    fixture.scheduler->advance(1);
    EXPECT_EQ(bubble.footer(), MessageSendState::Footer::none);

    // Sent within 1.5 seconds of pending, never failed: nothing at any time.
    MessageRecord quick = message("text", QStringLiteral("快"), true, MessageState::pending);
    MessageBubble smooth(fixture.inputs(quick), fixture.environment());
    fixture.scheduler->advance(1000);
    quick.state = MessageState::sent;
    smooth.setInputs(fixture.inputs(quick));
    // Long enough for a pending timer that was left running after the send to fire and show up
    // here.
    fixture.scheduler->advance(5000);
    EXPECT_EQ(smooth.footer(), MessageSendState::Footer::none);

    // Even a failed state gives an incoming message no footer widget, so callers have to expect
    // null.
    MessageBubble incoming(fixture.inputs(message("text", QStringLiteral("x"), false, MessageState::failed)),
                           fixture.environment());
    EXPECT_EQ(incoming.footerWidget(), nullptr);
}

// Covers the stack and its toggle, the expanded column, and the sizes in compact windows.
TEST(MessageBubbleTest, ImageGroupsCollapseIntoAStackAndExpandIntoAColumn)
{
    BubbleFixture fixture;
    QList<MessagePayload::Attachment> five;
    for (int i = 1; i <= 5; ++i)
        five.append(attachment(blobHex(i), QStringLiteral("p%1.jpg").arg(i)));
    MessageRecord group = message("image", std::nullopt, true);
    group.payload = payload(MessagePayload::Kind::image, five);
    auto bubble = fixture.bubble(group);
    auto* content = qobject_cast<AttachmentContent*>(bubble->contentWidget());
    ASSERT_NE(content, nullptr);
    auto* stack = qobject_cast<StackedImagePreview*>(content->stackedPreview());
    ASSERT_NE(stack, nullptr);
    // Five pictures, but at most three are drawn as layers; the full number is on the toggle.
    EXPECT_EQ(stack->layerCount(), 3);
    EXPECT_EQ(StackedImagePreview::layerRotation(1), 3.0);
    EXPECT_EQ(StackedImagePreview::layerOffset(1), QPoint(7, 7));
    // The visible label is short, so the accessible name adds what the number counts.
    EXPECT_EQ(content->toggle()->text(), QStringLiteral("展开 5"));
    EXPECT_EQ(content->toggle()->accessibleName(), QStringLiteral("展开 5 张图片"));
    // An outgoing group has its toggle towards the middle: on its leading side.
    EXPECT_LT(content->toggle()->x(), stack->x());

    content->toggle()->click();
    // The click rebuilds the content. Once the old widgets are gone the content has to be fetched
    // again, as pointers taken before the click may no longer be valid.
    settle();
    // The choice is kept in the row state and not in the widget, so a bubble rebuilt with the same
    // state opens expanded.
    EXPECT_TRUE(fixture.rowState->imagesExpanded());
    auto* expanded = qobject_cast<AttachmentContent*>(bubble->contentWidget());
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(expanded->attachmentViews().size(), 5);
    EXPECT_EQ(expanded->toggle()->text(), QStringLiteral("收起"));
    EXPECT_EQ(expanded->toggle()->accessibleName(), QStringLiteral("收起图片组"));

    // Compact windows draw groups smaller, never a single image.
    MessageRecord two = message("image", std::nullopt);
    two.payload = payload(MessagePayload::Kind::image, five.mid(0, 2));
    // A fixture of its own, because the first one's row state is now expanded and this group would
    // come up as a column without a stack.
    BubbleFixture other;
    auto compactGroup = other.bubble(two, true);
    auto* pair = qobject_cast<AttachmentContent*>(compactGroup->contentWidget());
    EXPECT_EQ(pair->maximumDimension(), 160);
    // The mirror of the outgoing case: for an incoming group the toggle is to the right of the
    // stack.
    EXPECT_GT(pair->toggle()->x(), pair->stackedPreview()->x());
    MessageRecord one = message("image", std::nullopt);
    one.payload = payload(MessagePayload::Kind::image, five.mid(0, 1));
    auto single = other.bubble(one, true);
    auto* alone = qobject_cast<AttachmentContent*>(single->contentWidget());
    // The same compact window, but one picture keeps 240 where a group gets 160. It also has no
    // toggle, so callers have to check that pointer.
    EXPECT_EQ(alone->maximumDimension(), 240);
    EXPECT_EQ(alone->toggle(), nullptr);
}

// A bubble handed another message with attachments keeps its attachment content and makes its
// views anew: it must show what a bubble made for that message shows, and its group toggle must
// act on the new message's row.
TEST(MessageBubbleTest, AttachmentsShownInTheContentOfAnotherMessageLookAsInANewBubble)
{
    // What a reader sees of the content: each view, the toggle, the caption, the size.
    auto shown = [](MessageBubble& bubble) {
        QStringList seen;
        auto* content = qobject_cast<AttachmentContent*>(bubble.contentWidget());
        if (!content)
            return QStringList{QStringLiteral("no attachments")};
        // Direct children are enough here, as each view, the toggle and the caption sit directly
        // in the content.
        for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Asks whether the child would show if the content did, which leaves out widgets kept
            // but hidden. A new bubble would not have those, so listing them would make the two
            // differ for no visible reason.
            if (!child->isVisibleTo(content))
                continue;
            QString line = QString::fromLatin1(child->metaObject()->className()) + QLatin1Char(' ') + child->accessibleName();
            if (auto* button = qobject_cast<QPushButton*>(child))
                line += QLatin1Char(' ') + button->text();
            if (auto* stack = qobject_cast<StackedImagePreview*>(child))
                line += QStringLiteral(" layers %1").arg(stack->layerCount());
            if (auto* caption = qobject_cast<TextBubble*>(child))
                line += QLatin1Char(' ') + caption->text()->toPlainText();
            seen.append(line + QStringLiteral(" at %1,%2 %3x%4")
                                   .arg(child->x())
                                   .arg(child->y())
                                   .arg(child->width())
                                   .arg(child->height()));
        }
        // The order of children depends on when they were made, which differs between a reused and
        // a new bubble. Sorting removes that difference.
        std::sort(seen.begin(), seen.end());
        seen.append(QStringLiteral("height %1").arg(bubble.heightForWidth(800)));
        return seen;
    };
    struct Case {
        const char* name;
        MessageRecord before;
        MessageRecord after;
        bool afterExpanded = false;
    };
    // Blobs from 1 come before and blobs from 11 after, so that a view left over from the first
    // message shows up by its name. The pairs also change the count, the caption, the expansion
    // and the kind of attachment.
    const Case cases[] = {
        {"group to group", imageGroup(1, 3), imageGroup(11, 5, QStringLiteral("一组照片"))},
        {"group with a caption to one without", imageGroup(1, 4, QStringLiteral("说明")), imageGroup(11, 2)},
        {"collapsed group to an expanded one", imageGroup(1, 3), imageGroup(11, 3), true},
        {"group to file", imageGroup(1, 3), fileMessage(21, QStringLiteral("报告.pdf"))},
        {"file to group", fileMessage(21, QStringLiteral("报告.pdf")), imageGroup(11, 3)},
        {"file to file", fileMessage(21, QStringLiteral("报告.pdf")), fileMessage(22, QStringLiteral("设计稿.zip"))},
        {"one picture to a group", imageGroup(1, 1), imageGroup(11, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BubbleFixture fixture;
        auto bubble = fixture.bubble(c.before);
        MessageBubbleInputs next = fixture.inputs(c.after);
        // The second message gets its own row state, which is how the test can tell whose state
        // the toggle changes.
        next.rowState = std::make_shared<MessageRowState>();
        next.rowState->setImagesExpanded(c.afterExpanded);
        bubble->showOtherMessage(next);
        // The new message may need another height, and both bubbles must have the size they ask
        // for before their children's positions can be compared.
        bubble->resize(800, bubble->heightForWidth(800));
        settle();

        BubbleFixture other;
        // Uses the same record as the reused bubble, with a separate fixture and row state, so
        // that the bubble's history is the only difference left.
        MessageBubbleInputs freshInputs = other.inputs(c.after);
        freshInputs.rowState = std::make_shared<MessageRowState>();
        freshInputs.rowState->setImagesExpanded(c.afterExpanded);
        MessageBubble fresh(freshInputs, other.environment());
        fresh.resize(800, fresh.heightForWidth(800));
        fresh.show();
        settle();
        EXPECT_EQ(shown(*bubble), shown(fresh));

        auto* content = qobject_cast<AttachmentContent*>(bubble->contentWidget());
        // Files and single pictures have no toggle, so this part runs for the cases that end in a
        // group.
        if (content && content->toggle()) {
            content->toggle()->click();
            settle();
            EXPECT_EQ(next.rowState->imagesExpanded(), !c.afterExpanded);
            // A toggle still connected to the first message would flip this state instead of the
            // new one.
            EXPECT_FALSE(fixture.rowState->imagesExpanded()) << "the message shown before";
        }
    }
}

// A group's toggle keeps its style sheet across renders and other messages: it must still take
// the colours of the appearance its page is drawn in whenever that changes.
TEST(MessageBubbleTest, AnImageGroupsToggleFollowsTheAppearanceOfItsPage)
{
    BubbleFixture fixture;
    QWidget page;
    page.setPalette(DesignTokens::palette(Appearance::light));
    auto bubble = fixture.bubble(imageGroup(1, 3));
    // The unique_ptr still owns the bubble. It is declared after the page, so it is destroyed
    // first and takes itself off the page's children before the page would delete them.
    bubble->setParent(&page);
    // Looks the toggle up anew on each call, since the content may have been rebuilt. With no
    // toggle it returns an empty string, so the check fails instead of crashing.
    const auto toggleBackground = [&] {
        auto* content = qobject_cast<AttachmentContent*>(bubble->contentWidget());
        return content && content->toggle() ? content->toggle()->styleSheet() : QString();
    };
    // The style sheet carries the colour as #AARRGGBB, so the expected text has to use HexArgb to
    // match.
    const auto background = [](Appearance appearance) {
        return QStringLiteral("background: ") + DesignTokens::incomingBubble().resolve(appearance).name(QColor::HexArgb);
    };
    EXPECT_TRUE(toggleBackground().contains(background(Appearance::light))) << toggleBackground().toStdString();

    // Only the palette of the page changes. The bubble gets no new inputs, so it has to react to
    // the palette change that Qt passes on to children.
    page.setPalette(DesignTokens::palette(Appearance::dark));
    EXPECT_TRUE(toggleBackground().contains(background(Appearance::dark))) << toggleBackground().toStdString();

    // Another group shown in the kept content, then the page light again.
    MessageBubbleInputs next = fixture.inputs(imageGroup(11, 4));
    next.rowState = std::make_shared<MessageRowState>();
    // The page is still dark here. A toggle reused for the new group must keep the dark colour,
    // and must still follow when the page turns light below.
    bubble->showOtherMessage(next);
    EXPECT_TRUE(toggleBackground().contains(background(Appearance::dark))) << toggleBackground().toStdString();
    page.setPalette(DesignTokens::palette(Appearance::light));
    EXPECT_TRUE(toggleBackground().contains(background(Appearance::light))) << toggleBackground().toStdString();
}

// A bubble keeps the text bubble and the attachment content it stops showing for its next message
// of that shape: whatever it showed before, it must show each message as a bubble made for it.
TEST(MessageBubbleTest, ABubbleShowingTextsAndAttachmentsInTurnShowsEachAsANewBubble)
{
    // Every widget a reader sees, where it is and what it says, and the bubble's height.
    auto shown = [](MessageBubble& bubble) {
        QStringList seen;
        // Searches at every depth, unlike the test above, because the text, the card and other
        // parts sit at different levels of the row.
        for (QWidget* child : bubble.findChildren<QWidget*>()) {
            if (!child->isVisibleTo(&bubble))
                continue;
            // A child's own x and y are relative to its parent. Mapping them to the bubble makes
            // widgets from different levels comparable.
            const QPoint at = child->mapTo(&bubble, QPoint());
            QString line = QStringLiteral("%1 %2 at %3,%4 %5x%6")
                               .arg(QString::fromLatin1(child->metaObject()->className()), child->accessibleName())
                               .arg(at.x())
                               .arg(at.y())
                               .arg(child->width())
                               .arg(child->height());
            if (auto* text = qobject_cast<SelectableMessageText*>(child))
                line += QLatin1Char(' ') + text->toPlainText();
            seen.append(line);
        }
        std::sort(seen.begin(), seen.end());
        seen.append(QStringLiteral("height %1").arg(bubble.heightForWidth(800)));
        return seen;
    };
    // Texts and attachments alternate, so each kind is shown, put aside and shown again. Groups
    // and a file follow one another too, which makes the kept attachment content change its shape.
    const MessageRecord messages[] = {
        message("text", QStringLiteral("第一句")),
        imageGroup(1, 3),
        message("text", QStringLiteral("第二句，比第一句长一些的一句话")),
        fileMessage(21, QStringLiteral("报告.pdf")),
        imageGroup(11, 2, QStringLiteral("两张照片")),
        message("text", QStringLiteral("第三句")),
    };
    BubbleFixture fixture;
    auto bubble = fixture.bubble(messages[0]);
    settle();
    // A QPointer turns null when its widget is deleted, so a new widget that happens to get the
    // same address cannot pass for the old one.
    QPointer<QWidget> firstText = bubble->contentWidget();
    QPointer<QWidget> firstAttachments;
    // Starts at 1, because the bubble was made with the first message.
    for (size_t i = 1; i < std::size(messages); ++i) {
        SCOPED_TRACE(i);
        bubble->showOtherMessage(fixture.inputs(messages[i]));
        bubble->resize(800, bubble->heightForWidth(800));
        settle();
        BubbleFixture other;
        MessageBubble fresh(other.inputs(messages[i]), other.environment());
        fresh.resize(800, fresh.heightForWidth(800));
        fresh.show();
        settle();
        EXPECT_EQ(shown(*bubble), shown(fresh));
        if (qobject_cast<AttachmentContent*>(bubble->contentWidget()) && !firstAttachments)
            firstAttachments = bubble->contentWidget();
        // Looking the same is not enough: the widget must be the very one shown before, for texts
        // the one from the first message and for attachments the one from the second.
        if (messages[i].kind == QLatin1String("text"))
            EXPECT_EQ(bubble->contentWidget(), firstText.data()) << "the text bubble kept";
        else
            EXPECT_EQ(bubble->contentWidget(), firstAttachments.data()) << "the attachment content kept";
    }
}

// A click on a picture opens the conversation's gallery at it, whether the file is on disk or
// not; a downloaded one used to go to the system's viewer (or to an error where there is none).
TEST(MessageBubbleTest, AClickOnAPictureOpensTheGalleryAtIt)
{
    for (const bool downloaded : {true, false}) {
        SCOPED_TRACE(downloaded);
        BubbleFixture fixture;
        fixture.addRecord(1, downloaded ? std::optional(QStringLiteral("p1.jpg")) : std::nullopt);
        MessageRecord one = message("image", std::nullopt);
        one.payload = payload(MessagePayload::Kind::image, {attachment(blobHex(1), QStringLiteral("p1.jpg"))});
        MessageBubbleInputs in = fixture.inputs(one);
        QList<BlobID> gallery;
        QList<QUrl> system;
        // Both ways of opening are recorded, so the test can tell that the gallery was asked and
        // also that the system's viewer was not.
        in.onOpenImage = [&gallery](const BlobID& blob) { gallery.append(blob); };
        in.onOpenAttachment = [&system](const QUrl& url) { system.append(url); };
        MessageBubble bubble(in, fixture.environment());
        auto* content = qobject_cast<AttachmentContent*>(bubble.contentWidget());
        ASSERT_NE(content, nullptr);
        ASSERT_EQ(content->attachmentViews().size(), 1);
        auto* image = qobject_cast<ImageAttachmentBubble*>(content->attachmentViews().first());
        ASSERT_NE(image, nullptr);
        // The callback is run directly, so this checks what the row connected and not the mouse
        // handling. An empty std::function would throw when called, hence the assertion first.
        ASSERT_TRUE(image->inputs().onOpen);
        image->inputs().onOpen();
        EXPECT_EQ(gallery, QList<BlobID>{BlobID::fromHex(blobHex(1))});
        EXPECT_TRUE(system.isEmpty());
    }
}

// Covers the style of a caption, when a body counts as one, and how an attachment gets its name
// and preview.
TEST(MessageBubbleTest, CaptionsAndAttachmentNamesFollowTheirRules)
{
    BubbleFixture fixture;
    MessageRecord captioned = message("image", QStringLiteral("@安妮 看 @Bob@Carol"));
    captioned.payload = payload(MessagePayload::Kind::image, {attachment(blobHex(1), QStringLiteral("a.jpg"))});
    auto bubble = fixture.bubble(captioned);
    auto* content = qobject_cast<AttachmentContent*>(bubble->contentWidget());
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->caption(), nullptr);
    EXPECT_FALSE(content->caption()->text()->content().detectsLinks);
    EXPECT_EQ(content->caption()->text()->content().fontSize, 13);

    // A body that only repeats the attachment's name is not a caption, nor is an empty one. Other
    // text is, even when one of the names is missing.
    EXPECT_FALSE(shouldShowAttachmentCaption(QStringLiteral("a.pdf"), {QStringLiteral("a.pdf")}));
    EXPECT_FALSE(shouldShowAttachmentCaption(QString(), {std::nullopt}));
    EXPECT_TRUE(shouldShowAttachmentCaption(QStringLiteral("一句话"), {std::nullopt, QStringLiteral("a.pdf")}));

    // A document is offered for preview only where the page has a preview window; a video
    // always is, in the media gallery.
    struct Case {
        // The ID as text from the payload, which need not be valid hex.
        QString blob;
        std::optional<QString> name;
        bool documentPreview;
        QString displayName;
        bool previewable;
    };
    const BlobID valid = BlobID::fromHex(blobHex(9));
    // Read in pairs: the PDF depends on the preview window while the video does not, and pictures
    // and archives are not previewable by this flag. An ID that cannot be parsed rules out a
    // preview but keeps the name. Without a name the ID's hex is shown, and without either the
    // fixed label 未命名文件.
    for (const Case& c : {Case{blobHex(9), QStringLiteral("r.pdf"), true, "r.pdf", true},
                          Case{blobHex(9), QStringLiteral("r.pdf"), false, "r.pdf", false},
                          Case{blobHex(9), QStringLiteral("v.mp4"), false, "v.mp4", true},
                          Case{blobHex(9), QStringLiteral("p.png"), true, "p.png", false},
                          Case{blobHex(9), QStringLiteral("z.zip"), true, "z.zip", false},
                          Case{QStringLiteral("nothex"), QStringLiteral("r.pdf"), true, "r.pdf", false},
                          Case{blobHex(9), std::nullopt, true, valid.hex(), false},
                          Case{QStringLiteral("nothex"), std::nullopt, true, "未命名文件", false}}) {
        // The fixture has no records here, so the name can come from the payload alone.
        MessageBubbleInputs row = fixture.inputs(captioned);
        row.hasDocumentPreview = c.documentPreview;
        const ResolvedAttachment resolved = ResolvedAttachment::resolve(attachment(c.blob, c.name), row);
        EXPECT_EQ(resolved.displayName, c.displayName);
        EXPECT_EQ(resolved.previewable, c.previewable) << c.displayName.toStdString();
    }
}

TEST(MessageBubbleTest, AnUnlocatableQuoteShowsItsStoredPreviewWithoutALocateAction)
{
    BubbleFixture fixture;
    const UserID sender = UserID::random();
    // The message ID cannot be parsed, so there is nothing to locate, but the sender's ID is valid
    // and the stored text can still be shown under it.
    MessagePayload::Quote quote{QStringLiteral("not-an-id"), sender.hex(), QStringLiteral("原来的话")};
    MessageRecord reply = message("text", QStringLiteral("回复"));
    reply.payload = payload(MessagePayload::Kind::text, {}, quote);
    auto bubble = fixture.bubble(reply);
    auto* block = qobject_cast<QuoteBlock*>(bubble->quoteWidget());
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->isReplyBar());
    // No name is known for this random sender, so the short form of the ID stands in for it.
    EXPECT_EQ(block->summaryText(), sender.shortHex() + QStringLiteral("：原来的话"));
    // Its popover has the note and no way to the message.
    block->setShowingPreview(true);
    ASSERT_NE(block->previewPopover(), nullptr);
    // The parts of the popover are found by object name, so renaming these objects breaks the
    // test. For the locate button below it would even pass without checking anything.
    EXPECT_NE(block->previewPopover()->findChild<QWidget*>(QStringLiteral("quoteUnavailable")), nullptr);
    EXPECT_EQ(block->previewPopover()->findChild<QWidget*>(QStringLiteral("quoteLocate")), nullptr);
    block->setShowingPreview(false);
    // A text whose payload is only a quote is still drawn as text.
    EXPECT_NE(qobject_cast<TextBubble*>(bubble->contentWidget()), nullptr);

    // Now the sender's ID cannot be parsed either, and the summary falls back to a fixed label
    // instead of showing the raw text.
    quote.senderUid = QStringLiteral("x");
    reply.payload = payload(MessagePayload::Kind::text, {}, quote);
    auto unknown = fixture.bubble(reply);
    EXPECT_TRUE(qobject_cast<QuoteBlock*>(unknown->quoteWidget())->summaryText().startsWith(QStringLiteral("未知发送人：")));
}

TEST(MessageBubbleTest, AShortQuoteInAWideRowShowsItsWholeSummary)
{
    BubbleFixture fixture;
    const UserID sender = UserID::random();
    // Narrow letters and punctuation, wide Chinese characters and a mix of both, since errors in
    // measuring text depend on the glyphs.
    for (const QString& preview : {QStringLiteral("quote me please"), QStringLiteral("il1 .,;:!|"),
                                   QStringLiteral("周末一起去爬山吗"), QStringLiteral("mixed 混合 text")}) {
        MessagePayload::Quote quote{QStringLiteral("not-an-id"), sender.hex(), preview};
        MessageRecord reply = message("text", QStringLiteral("ok"));
        reply.payload = payload(MessagePayload::Kind::text, {}, quote);
        auto bubble = fixture.bubble(reply);
        const auto* block = qobject_cast<QuoteBlock*>(bubble->quoteWidget());
        ASSERT_NE(block, nullptr);
        // Drawn without an ellipsis: the text fits inside the block's padding of 8 on each side.
        const qreal needed = QFontMetricsF(block->font()).horizontalAdvance(block->summaryText());
        // Measured in fractions of a pixel: a block whose width was rounded down would be slightly
        // too narrow and cut the last character.
        EXPECT_LE(needed, block->width() - 16) << preview.toStdString();
    }
}

TEST(MessageBubbleTest, TheTranslationIsShownOnRequestAndStaysHiddenOnceHidden)
{
    BubbleFixture fixture;
    auto bubble = fixture.bubble(message("text", QStringLiteral("hello world, how are you today"), true));
    EXPECT_EQ(bubble->translationWidget(), nullptr);
    // Reads the list anew each time, because the title changes from 翻译 to 隐藏译文 once the
    // translation is shown. The local copy of the list also keeps the action alive while it
    // rebuilds the row. The title has to be in the list, as a failed search would give index -1.
    auto perform = [&](const char* title) {
        const QList<MessageTextAction> actions = bubble->messageActions();
        actions.at(int(titles(actions).indexOf(QString::fromUtf8(title)))).perform();
        settle();
    };
    perform("翻译");
    EXPECT_TRUE(fixture.rowState->translationRequested());
    EXPECT_NE(bubble->translationWidget(), nullptr);
    perform("隐藏译文");
    // Requested and hidden are two separate flags, and hiding sets the one and clears the other.
    // Having been hidden does not stop 翻译 from being offered again.
    EXPECT_TRUE(fixture.rowState->translationHidden());
    EXPECT_FALSE(fixture.rowState->translationRequested());
    EXPECT_EQ(bubble->translationWidget(), nullptr);
    EXPECT_TRUE(titles(bubble->messageActions()).contains(QStringLiteral("翻译")));
}

TEST(MessageBubbleTest, TheAccessibilitySummaryIsSenderTimeAndText)
{
    BubbleFixture fixture;
    auto bubble = fixture.bubble(message("text", QStringLiteral("你好"), true));
    // The expected time goes through the same formatter with the same moment, so the test does not
    // depend on the time zone of the machine.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(sentAt);
    EXPECT_EQ(bubble->accessibilitySummary(now),
              QStringLiteral("我，") + DesignTokens::messageTimestamp(now, now) + QStringLiteral("，你好"));
}

// Runs the same checks on a file card, a single picture and a stack, with a real file on disk
// because its content has to be copied.
TEST(MessageBubbleTest, DownloadedFilesAndImagesDragOutAsCopiesOurOwnTargetsRefuse)
{
    QTemporaryDir vault;
    // The stored name differs from the attachment's name on purpose, so the check on the file name
    // can tell a renamed copy from the original.
    const QString stored = vault.filePath(QStringLiteral("0a1b2c.pdf"));
    QFile out(stored);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF report");
    // Closed before anything is dragged, so the content is on disk when the copy is made.
    out.close();
    const QUrl file = QUrl::fromLocalFile(stored);
    const auto card = [](std::optional<QUrl> url) {
        AttachmentBubble::Inputs inputs;
        inputs.name = QStringLiteral("季度报告.pdf");
        inputs.localURL = url;
        // The bubble is a temporary and is destroyed at the end of this statement, so the drag
        // data must not depend on it afterwards.
        return std::make_unique<AttachmentBubble>(inputs)->dragData();
    };
    const auto image = [](std::optional<QUrl> url) {
        ImageAttachmentBubble::Inputs inputs;
        inputs.name = QStringLiteral("季度报告.pdf");
        inputs.localURL = url;
        return std::make_unique<ImageAttachmentBubble>(inputs)->dragData();
    };
    // Only the top picture has a file, and the single URL expected below is its copy.
    const auto stack = [](std::optional<QUrl> url) {
        ImageAttachmentBubble::Inputs top, below;
        top.name = QStringLiteral("季度报告.pdf");
        top.localURL = url;
        below.name = QStringLiteral("b.png");
        return StackedImagePreview({top, below}).dragData();
    };
    // Each lambda has a type of its own; wrapping them in std::function gives the list one common
    // type.
    for (const auto& make : {std::function(card), std::function(image), std::function(stack)}) {
        const std::unique_ptr<QMimeData> data = make(file);
        ASSERT_NE(data, nullptr);
        // A marker without content: its presence tells the application's own drop targets where
        // the drag came from.
        EXPECT_TRUE(data->hasFormat(QStringLiteral("com.vemlo.tessarin.attachment-drag")));
        EXPECT_TRUE(data->data(QStringLiteral("com.vemlo.tessarin.attachment-drag")).isEmpty());
        // Receivers get a copy of their own under the attachment's name, never the stored file.
        const QList<QUrl> urls = data->urls();
        ASSERT_EQ(urls.size(), 1);
        EXPECT_NE(urls.first(), file);
        EXPECT_EQ(urls.first().fileName(), QStringLiteral("季度报告.pdf"));
        QFile copy(urls.first().toLocalFile());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray("%PDF report"));
        // Receivers may ask for the URLs several times, and a later request must return the first
        // copy instead of making another.
        EXPECT_EQ(data->urls(), urls) << "one copy per drag";
        // Removes the whole folder, so it relies on each copy being put in a folder of its own.
        QDir(QFileInfo(urls.first().toLocalFile()).path()).removeRecursively();
        // Not downloaded: nothing to drag.
        EXPECT_EQ(make(std::nullopt), nullptr);
    }
}

// The file card's menu and click by the attachment's state: open or show a file on disk,
// download one that is not yet, download again after a failure, nothing to start while it
// downloads or once the server no longer keeps it; the message's actions follow.
TEST(MessageBubbleTest, AFileCardOffersWhatItsStateAllows)
{
    struct Case {
        // Null means that there is no record at all, which the card treats like one that is still
        // pending: it offers the download.
        std::optional<AttachmentState> state;
        bool onDisk;
        QStringList menu;
        int opens, retries;
    };
    const QStringList actions{QStringLiteral("转发"), QStringLiteral("收藏")};
    // An empty title stands for a separator. It appears only when the card has an entry of its own
    // above the message's actions, so the menus of a transferring and an expired file start
    // directly with 转发.
    for (const Case& c : {Case{AttachmentState::ready, true, {"打开", "在文件管理器中显示", "", "转发", "收藏"}, 1, 0},
                          Case{std::nullopt, false, {"下载", "", "转发", "收藏"}, 0, 1},
                          Case{AttachmentState::pending, false, {"下载", "", "转发", "收藏"}, 0, 1},
                          Case{AttachmentState::failed, false, {"重新下载", "", "转发", "收藏"}, 0, 1},
                          Case{AttachmentState::transferring, false, {"转发", "收藏"}, 0, 0},
                          Case{AttachmentState::expired, false, {"转发", "收藏"}, 0, 0}}) {
        SCOPED_TRACE(c.menu.join(QLatin1Char('|')).toStdString());
        int opens = 0, retries = 0;
        AttachmentBubble::Inputs inputs;
        inputs.name = QStringLiteral("季度报告.pdf");
        if (c.state) {
            AttachmentRecord record;
            record.blobID = BlobID::random();
            record.state = *c.state;
            inputs.record = record;
        }
        // Whether the file is on disk is told by the URL, separately from the state. The path need
        // not exist, as opening it merely raises a counter.
        if (c.onDisk)
            inputs.localURL = QUrl::fromLocalFile(QStringLiteral("/vault/a/report.pdf"));
        for (const QString& title : actions)
            inputs.messageActions.append(MessageTextAction{title, [] {}});
        inputs.onOpen = [&opens] { ++opens; };
        inputs.onReveal = [] {};
        inputs.onRetry = [&retries] { ++retries; };
        AttachmentBubble card(inputs);
        card.resize(card.sizeForWidth(AttachmentBubble::cardWidth));
        // makeContextMenu() hands over the menu, so the test has to delete it.
        std::unique_ptr<QMenu> menu(card.makeContextMenu());
        QStringList titles;
        for (const QAction* action : menu->actions())
            titles.append(action->isSeparator() ? QString() : action->text());
        EXPECT_EQ(titles, c.menu);
        // A click does what the first menu entry would: open, or download. While a transfer runs
        // or after expiry it must do neither, so both counters stay at zero.
        QTest::mouseClick(&card, Qt::LeftButton, Qt::NoModifier, card.rect().center());
        EXPECT_EQ(opens, c.opens);
        EXPECT_EQ(retries, c.retries);
    }
}

// A copy takes its content from the store but not the store's restrictive permissions, and it
// replaces what was at the target before.
TEST(MessageBubbleTest, ASavedCopyIsAnOrdinaryFileOfTheUser)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath(QStringLiteral("vault.pdf"));
    QFile stored(vault);
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write("report");
    stored.close();
    ASSERT_TRUE(stored.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    QFile old(target); // saved over an existing file, which the save dialog has asked about
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new content on purpose: a copy written over it without cutting the file
    // would read "reporter, longer file".
    old.write("an older, longer file");
    old.close();

    // The mask can be read only by setting a new one, so it is put back on the next line. It
    // applies to the whole process, not just to this test.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(saveAttachmentCopy(vault, target));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("report"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // What a newly created file would get: with a mask of 022, 0666 becomes 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask); // not the stored file's 0600
    // A missing source is reported by the return value, and no empty file may be left at the
    // target.
    EXPECT_FALSE(saveAttachmentCopy(dir.filePath(QStringLiteral("gone.pdf")), dir.filePath(QStringLiteral("x.pdf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.pdf"))));
}

// Each outcome is read from both sides, as the same call is worded differently for the one who
// placed it and the one who received it.
TEST(MessageBubbleTest, ACallRecordReadsHowTheCallEndedFromItsOwnSide)
{
    struct Case {
        std::optional<QString> outcome;
        std::optional<qint64> duration;
        const char* placed;
        const char* received;
    };
    // Hours appear from 3600 seconds on: 3599 gives 59:59 and 3600 gives 1:00:00. A negative or
    // missing duration counts as zero. A failed call shows no duration even if it has one.
    // Outcomes are matched exactly, so "Completed" with a capital falls back to the general label,
    // as does an empty or missing outcome.
    const Case cases[] = {
        {QStringLiteral("completed"), 59, "通话时长 00:59", "通话时长 00:59"},
        {QStringLiteral("completed"), 3599, "通话时长 59:59", "通话时长 59:59"},
        {QStringLiteral("completed"), 3600, "通话时长 1:00:00", "通话时长 1:00:00"},
        {QStringLiteral("completed"), -5, "通话时长 00:00", "通话时长 00:00"},
        {QStringLiteral("completed"), std::nullopt, "通话时长 00:00", "通话时长 00:00"},
        {QStringLiteral("cancelled"), std::nullopt, "已取消", "对方已取消"},
        {QStringLiteral("declined"), std::nullopt, "对方已拒绝", "已拒绝"},
        {QStringLiteral("busy"), std::nullopt, "对方忙线中", "忙线未接听"},
        {QStringLiteral("missed"), std::nullopt, "对方无应答", "未接来电"},
        {QStringLiteral("failed"), 12, "通话失败", "通话失败"},
        {QStringLiteral("Completed"), 12, "[语音通话]", "[语音通话]"},
        {QString(), std::nullopt, "[语音通话]", "[语音通话]"},
        {std::nullopt, 12, "[语音通话]", "[语音通话]"},
    };
    for (const Case& c : cases) {
        const std::string label = c.outcome.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(CallRecordBubble::statusText(c.outcome, c.duration, true), QString::fromUtf8(c.placed)) << label;
        EXPECT_EQ(CallRecordBubble::statusText(c.outcome, c.duration, false), QString::fromUtf8(c.received)) << label;
    }

    // The bubble reads the outcome from the stored payload.
    BubbleFixture fixture;
    // Incoming by default, so the expected wording is the receiver's.
    MessageRecord declined = message("callLog", std::nullopt);
    // This variable hides the payload() helper for the rest of the test, so the payload is filled
    // in and encoded by hand.
    MessagePayload payload;
    payload.t = MessagePayload::Kind::callLog;
    payload.outcome = QStringLiteral("declined");
    declined.payload = payload.encode();
    auto view = fixture.bubble(declined);
    auto* call = qobject_cast<CallRecordBubble*>(view->contentWidget());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->status(), QStringLiteral("已拒绝"));
}

TEST(MessageBubbleTest, ACallRecordPutsGlyphAndTailOnTheSendersSideAndAMissedCallInRed)
{
    // Red needs both conditions, missed and received. The second row changes the direction and the
    // third the outcome, so either one alone must leave the colour as it was.
    const struct {
        const char* name;
        const char* outcome;
        bool outgoing;
        bool red;
    } cases[] = {
        {"a received missed call", "missed", false, true},
        {"a placed missed call", "missed", true, false},
        {"a received completed call", "completed", false, false},
        {"a placed declined call", "declined", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecord record = message("callLog", std::nullopt, c.outgoing);
        MessagePayload payload;
        payload.t = MessagePayload::Kind::callLog;
        payload.outcome = QString::fromUtf8(c.outcome);
        record.payload = payload.encode();
        CallRecordBubble bubble(record, c.outgoing, {});
        const QSize size = bubble.sizeForWidth(400);
        EXPECT_GE(size.height(), 44);
        bubble.resize(size);
        EXPECT_EQ(bubble.showsMissedInRed(), c.red);
        // Compares the result of the comparison with the flag, so the same line also fails when a
        // call that should not be red is.
        EXPECT_EQ(bubble.textColor() == DesignTokens::systemRed().in(&bubble), c.red);

        const QRect body = bubble.bodyRect();
        const QRect glyph = bubble.glyphRect();
        const QRect tail = bubble.tailRect();
        EXPECT_EQ(glyph.size(), QSize(15, 15));
        EXPECT_EQ(tail.size(), QSize(5, 10));
        // The same distance from the top as the tail of a text bubble in the row geometry test.
        EXPECT_EQ(tail.top(), 12);
        if (c.outgoing) {
            EXPECT_GT(glyph.center().x(), body.center().x()) << "the glyph follows the text";
            EXPECT_EQ(tail.left(), body.right() + 1) << "the tail sticks out on the right";
        } else {
            EXPECT_LT(glyph.center().x(), body.center().x()) << "the glyph comes before the text";
            EXPECT_EQ(tail.right() + 1, body.left()) << "the tail sticks out on the left";
        }
    }
}

// Call records on screen while the appearance switches look like ones made after it: the grey
// of a received one, the red of a missed one, their text and glyph.
TEST(MessageBubbleTest, CallRecordsShownDuringASwitchLookLikeOnesMadeAfterIt)
{
    // The maker has to build the same screen on each run, as the results are compared pixel by
    // pixel.
    const test::ScreenMakers screens{{"call records", [] {
        auto host = std::make_unique<QWidget>();
        // A plain QWidget does not fill its background when it is a child; this makes it paint the
        // background of its palette wherever it is placed.
        host->setAutoFillBackground(true);
        host->resize(300, 200);
        int top = 8;
        // One record each for the red of a missed call, the grey of a received one and the
        // outgoing look.
        for (const auto& [outcome, outgoing] : {std::pair{"missed", false}, {"completed", false}, {"declined", true}}) {
            MessageRecord record = message("callLog", std::nullopt, outgoing);
            MessagePayload payload;
            payload.t = MessagePayload::Kind::callLog;
            payload.outcome = QString::fromUtf8(outcome);
            // For the completed call this reads as 03:25, since 205 = 3 × 60 + 25.
            payload.durationSec = 205;
            record.payload = payload.encode();
            // The host is the parent and deletes the bubbles, so they need no owner here.
            auto* bubble = new CallRecordBubble(record, outgoing, {}, host.get());
            bubble->setGeometry(QRect(QPoint(8, top), bubble->sizeForWidth(280)));
            // The records start at 8, 64 and 120. They are at least 44 high, so steps of 56 leave
            // up to 12 between them and all three fit in the 200 of the host.
            top += 56;
        }
        return host;
    }}};
    test::compareSwitchedWithMade(screens, [](QWidget& switched, QWidget& made) {
        EXPECT_EQ(switched.grab().toImage(), made.grab().toImage());
    });
}

TEST(MessageBubbleTest, ACallRecordIsUsableOnlyWhileNoCallIsInProgress)
{
    BubbleFixture fixture;
    // Set before the bubble is made, so the first check covers the state read while it is being
    // set up, without any notice of a change.
    fixture.callInProgress = true;
    auto view = fixture.bubble(message("callLog", std::nullopt));
    auto* call = qobject_cast<CallRecordBubble*>(view->contentWidget());
    ASSERT_NE(call, nullptr);
    EXPECT_FALSE(call->isEnabled());
    // Shows that the bubble has registered for changes. Calling the function below would throw if
    // it were empty.
    ASSERT_TRUE(fixture.callsChanged);
    // The flag has to change before the callback runs: the callback carries no value, so the
    // bubble asks callInProgress again.
    fixture.callInProgress = false;
    fixture.callsChanged();
    EXPECT_TRUE(call->isEnabled());
    // The way back is checked too, so a record on screen is also disabled when a call starts
    // later.
    fixture.callInProgress = true;
    fixture.callsChanged();
    EXPECT_FALSE(call->isEnabled());
}
