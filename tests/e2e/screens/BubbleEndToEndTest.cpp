// Two installations talking through the in-process reference server; their messages are drawn
// by bubbles built as the conversation page builds them.

#include "tests/chat/ChatInstallation.h"
#include "tests/chat/bubbles/BubbleTestSupport.h"

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Bubbles/MessageSendFooter.h"
#include "Tessarin/Chat/Conversation/SenderName.h"
#include "Tessarin/Model/AppModel.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"

#include <QPushButton>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

using Installation = ChatInstallation;

// Lets a test drive a message through the real models and then look at it as a widget. A bubble is
// a picture of the record it was given: when the model's record changes, the test either builds
// another bubble or passes the new record in with setInputs.
class BubbleEndToEndTest : public ChatPairTest {
protected:
    // The bubble of a message as a row of the side's conversation page would build it.
    std::unique_ptr<MessageBubble> bubble(Installation& side, const MessageRecord& message)
    {
        MessageBubbleInputs inputs;
        inputs.message = message;
        inputs.senderName = senderName(message, side.model->identity(), side.model->contacts());
        inputs.rowState = std::make_shared<MessageRowState>();
        MessageBubbleEnvironment environment;
        environment.model = side.model.get();
        // Bubble time stands still until a test advances this scheduler, which lets a footer's end
        // be pinned to the millisecond.
        environment.scheduler = scheduler;
        // Confirms at once in place of asking, so performing the recall action goes through with
        // no user present.
        environment.services.confirmRecall = [](QWidget*, const std::function<void()>& confirmed) { confirmed(); };
        auto view = std::make_unique<MessageBubble>(inputs, environment);
        // The height depends on the width, so it is asked for the same 700 the bubble is given.
        view->resize(700, view->heightForWidth(700));
        view->show();
        return view;
    }

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
};

TEST_F(BubbleEndToEndTest, ARecallShowsEachSideItsOwnNotice)
{
    runTask(ann.model->sendText(QStringLiteral("说错了")));
    // Either state will do: the message may already have gone from sent to delivered by the time
    // the condition looks.
    ASSERT_TRUE(waitUntil([&] {
        const auto m = ann.find(QStringLiteral("说错了"));
        return m && (m->state == MessageState::sent || m->state == MessageState::delivered);
    }));
    // front() on an empty list is undefined, so bob's list has to show the conversation before it
    // is selected.
    ASSERT_TRUE(waitUntil([&] { return !bob.model->conversations().empty(); }));
    bob.model->setSelectedConversation(bob.model->conversations().front().convID);
    ASSERT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("说错了")).has_value(); }));
    // The same ID finds the message in both models, so the checks after the recall need not search
    // by text.
    const MessageID id = ann.find(QStringLiteral("说错了"))->msgID;

    auto own = bubble(ann, *ann.model->message(id));
    const QList<MessageTextAction> actions = own->messageActions();
    // Found by its title, so the test does not depend on the menu's order; `actions` is kept in a
    // local because the iterator points into it.
    const auto recall = std::find_if(actions.begin(), actions.end(),
                                     [](const MessageTextAction& a) { return a.title == QStringLiteral("撤回"); });
    ASSERT_NE(recall, actions.end());
    recall->perform();

    ASSERT_TRUE(waitUntil([&] { return ann.model->message(id) && ann.model->message(id)->recalled; }));
    // Built anew from the record now marked as recalled; `own` was given the record from before.
    auto ownNotice = bubble(ann, *ann.model->message(id));
    EXPECT_EQ(ownNotice->recalledNoticeText(), QStringLiteral("你撤回了一条消息"));
    EXPECT_TRUE(ownNotice->messageActions().isEmpty());

    // Bob's model learns of the recall through the server, so it gets its own wait; his notice
    // names ann where hers says "你".
    ASSERT_TRUE(waitUntil([&] { return bob.model->message(id) && bob.model->message(id)->recalled; }));
    auto peerNotice = bubble(bob, *bob.model->message(id));
    EXPECT_EQ(peerNotice->recalledNoticeText(), QStringLiteral("ann撤回了一条消息"));
    EXPECT_EQ(peerNotice->contentWidget()->accessibleName(), QStringLiteral("ann撤回了一条消息"));
    EXPECT_TRUE(peerNotice->messageActions().isEmpty());
}

TEST_F(BubbleEndToEndTest, ARejectedSendShowsItsFailureAndARetryDeliversIt)
{
    // The peer's key directory refuses once, so the send fails.
    server.control()->failCalls(QStringLiteral("GET"), QStringLiteral("/v1/keys/") + bob.model->identity()->userID.hex(),
                                500, QStringLiteral("internal"), 1);
    runTask(ann.model->sendText(QStringLiteral("第一次会失败")));
    ASSERT_TRUE(waitUntil([&] {
        const auto m = ann.find(QStringLiteral("第一次会失败"));
        return m && m->state == MessageState::failed;
    }));
    // Kept as a copy, since its ID is still needed while the retry changes the model's record.
    const MessageRecord failed = *ann.find(QStringLiteral("第一次会失败"));
    auto view = bubble(ann, failed);
    // The pointer is read again after the retry, so setInputs has to update this footer widget and
    // not replace it.
    auto* footer = static_cast<MessageSendFooter*>(view->footerWidget());
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->text(), QStringLiteral("发送失败"));
    ASSERT_EQ(footer->retryButton()->text(), QStringLiteral("重试发送"));

    // The server was told to refuse a single call, which the first send used up, so this attempt
    // can get through.
    footer->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        const auto m = ann.model->message(failed.msgID);
        if (!m)
            return false;
        // Does the page's part: each look at the condition hands the current record to the bubble.
        // This comes before the state is judged, so when the wait ends the footer has already seen
        // the sent state.
        MessageBubbleInputs inputs = view->inputs();
        inputs.message = *m;
        view->setInputs(inputs);
        return m->state == MessageState::sent || m->state == MessageState::delivered;
    }));
    EXPECT_EQ(footer->text(), QStringLiteral("已发送"));
    // The sent footer lasts 2000 ms of scheduler time: still there at 1999, gone with the one
    // millisecond more.
    scheduler->advance(1999);
    EXPECT_EQ(view->footer(), MessageSendState::Footer::sent);
    scheduler->advance(1);
    EXPECT_EQ(view->footer(), MessageSendState::Footer::none);
}

TEST_F(BubbleEndToEndTest, FavoritingFromTheMenuSavesTheMessageWithTheModelsBanner)
{
    runTask(ann.model->sendText(QStringLiteral("值得收藏的一句话")));
    // Waits just for the message to be listed, not for it to be sent.
    ASSERT_TRUE(waitUntil([&] { return ann.find(QStringLiteral("值得收藏的一句话")).has_value(); }));
    auto view = bubble(ann, *ann.find(QStringLiteral("值得收藏的一句话")));
    const QList<MessageTextAction> actions = view->messageActions();
    const auto favorite = std::find_if(actions.begin(), actions.end(),
                                       [](const MessageTextAction& a) { return a.title == QStringLiteral("收藏"); });
    ASSERT_NE(favorite, actions.end());
    favorite->perform();
    // The model reports the saved favorite itself once the save is done.
    ASSERT_TRUE(waitUntil([&] { return ann.model->banner().value_or(AppBanner{}).text == QStringLiteral("已收藏"); },
                          30000))
        << ann.model->banner().value_or(AppBanner{}).text.toStdString();
    // The favorites list gets a wait of its own, as the banner's text does not prove that the list
    // has been read again.
    ASSERT_TRUE(waitUntil([&] { return !ann.model->favorites().empty(); }));
}

} // namespace
} // namespace tessarin::test
