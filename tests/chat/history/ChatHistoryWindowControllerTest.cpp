/*
 * Checks the registry that holds one history window per conversation and the controller behind
 * each of those windows. The content is only a label, and the function that makes it counts its
 * calls and keeps the locate callback, so a test can act as a history view in which a message was
 * picked. From there the path leads through the controller to the model, whose selected
 * conversation is the visible result.
 */
#include "Tessarin/Chat/History/ChatHistoryWindows.h"

#include "tests/model/ModelFixture.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/DirectionScope.h"

#include <QLabel>

namespace tessarin::test {
namespace {

class ChatHistoryWindowTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        zhang = ConversationRecord::make(ConversationID::random(), ConversationKind::group, std::nullopt);
        zhang.title = QString::fromUtf8("张三");
        li = ConversationRecord::make(ConversationID::random(), ConversationKind::group, std::nullopt);
        li.title = QString::fromUtf8("李四");
        model->store().saveConversation(zhang);
        model->store().saveConversation(li);
        // Titles are read from the model, so a window may be opened only after both saved groups
        // have reached its list.
        ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 2; }));
        source = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        // The windows were opened with a reference to the model, so they are closed before the
        // base fixture tears it down.
        windows.reset();
        ModelFixture::TearDown();
    }

    // Opens the window, or finds the open one, and returns the registry's controller for it. After
    // the window has closed, an earlier pointer must no longer be used.
    ChatHistoryWindowController* open(const ConversationRecord& conversation)
    {
        windows->open(*model, conversation.convID);
        return windows->controller(*model, conversation.convID);
    }

    ConversationRecord zhang, li;
    std::unique_ptr<QWidget> source;
    int viewsMade = 0;
    ChatHistoryWindowController::Locate locate;
    // The first function is called once for each window that is really made, so viewsMade tells a
    // new window from one brought back. `locate` belongs to the view made last. The second is
    // asked at the time of use, so after source.reset() it answers null.
    std::unique_ptr<ChatHistoryWindows> windows = std::make_unique<ChatHistoryWindows>(
        [this](AppModel&, ConversationID, ChatHistoryWindowController::Locate onLocate) -> QWidget* {
            ++viewsMade;
            locate = std::move(onLocate);
            return new QLabel(QStringLiteral("history"));
        },
        [this] { return source.get(); });
};

TEST_F(ChatHistoryWindowTest, OneWindowPerConversationTitledAndSized)
{
    ChatHistoryWindowController* first = open(zhang);
    ASSERT_TRUE(first);
    // The same controller and an unchanged count of views show that the second open() reused the
    // window instead of building it again.
    EXPECT_EQ(open(zhang), first);
    EXPECT_EQ(viewsMade, 1);
    EXPECT_EQ(windows->count(), 1);
    QWidget* window = first->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("与“张三”的聊天记录"));
    EXPECT_EQ(window->size(), QSize(560, 660));
    EXPECT_EQ(window->minimumSize(), QSize(440, 420));

    ChatHistoryWindowController* second = open(li);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->window()->windowTitle(), QString::fromUtf8("与“李四”的聊天记录"));
    EXPECT_EQ(windows->count(), 2);
}

// An override in the group's name is not shown, and right-to-left letters turn only the name
// around in the window's title.
TEST_F(ChatHistoryWindowTest, TheWindowsTitleReadsInOurDirectionWhateverTheName)
{
    // The wait compares with the name without U+202E, so it ends when the new title has arrived
    // and the override has been taken out of it.
    zhang.title = QChar(0x202E) + QString::fromUtf8("张三 مرحبا");
    model->store().saveConversation(zhang);
    ASSERT_TRUE(waitUntil([&] { return model->conversationTitle(zhang.convID) == QString::fromUtf8("张三 مرحبا"); }));
    EXPECT_TRUE(readsInOurDirection(open(zhang)->window()->windowTitle(), QString::fromUtf8("”的聊天记录")));
}

TEST_F(ChatHistoryWindowTest, ClosingForgetsTheWindowAndReopeningStartsAfresh)
{
    ChatHistoryWindowController* first = open(zhang);
    // A size other than the initial one, so that the check after reopening shows that it was not
    // remembered.
    first->window()->resize(700, 700);
    // A rename shows only in a window opened afterwards.
    zhang.title = QString::fromUtf8("张三丰");
    model->store().saveConversation(zhang);
    ASSERT_TRUE(waitUntil([&] { return model->conversationTitle(zhang.convID) == QString::fromUtf8("张三丰"); }));
    EXPECT_EQ(first->window()->windowTitle(), QString::fromUtf8("与“张三”的聊天记录"));

    first->window()->close();
    // The registry forgets the window at close(), while the widget itself is deleted only by the
    // posted event delivered next. From here `first` must not be touched.
    EXPECT_EQ(windows->count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ChatHistoryWindowController* again = open(zhang);
    EXPECT_EQ(viewsMade, 2);
    EXPECT_EQ(again->window()->size(), QSize(560, 660));
    EXPECT_EQ(again->window()->windowTitle(), QString::fromUtf8("与“张三丰”的聊天记录"));
}

TEST_F(ChatHistoryWindowTest, PickingAMessageShowsItInTheMainWindow)
{
    MessageRecord message;
    message.sentAt = 1'600'000'000'000;
    // The id is derived from sentAt, so the record's time and its id agree.
    message.msgID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(message.sentAt, Qt::UTC));
    message.convID = li.convID;
    message.senderUserID = UserID::random();
    message.senderDeviceID = DeviceID::random();
    message.envID = 7;
    message.kind = QStringLiteral("text");
    message.body = QStringLiteral("found");
    message.state = MessageState::delivered;
    model->store().storeMessage(message, true, message.body);

    open(li);
    // locate is the callback of the view made by the open() just above. Its task answers true when
    // the message was found and its conversation selected.
    EXPECT_TRUE(runTask(locate(message)));
    EXPECT_EQ(model->selectedConversation(), li.convID);
    EXPECT_EQ(windows->count(), 1) << "the history window stays open";

    // A message deleted since the search: nothing moves. A closed main window changes nothing either.
    source.reset();
    // A copy with another id that was never stored: the conversation exists, the message does not.
    // The selection is moved to the other group first, so an unwanted jump to this one would show.
    MessageRecord gone = message;
    gone.msgID = MessageID::random();
    model->setSelectedConversation(zhang.convID);
    EXPECT_FALSE(runTask(locate(gone)));
    EXPECT_EQ(model->selectedConversation(), zhang.convID);
    // With no source widget any more, a stored message can still be located and its conversation
    // is still selected.
    EXPECT_TRUE(runTask(locate(message)));
    EXPECT_EQ(model->selectedConversation(), li.convID);
}

} // namespace
} // namespace tessarin::test
