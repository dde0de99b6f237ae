// Typing notices between two application models through the reference server.

#include "tests/model/ManualClock.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tools/testserver/TestServer.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

TEST(ModelTypingEndToEndTest, TypingAfterThePeersMessageShowsOnThePeerAndEndsWithTheText)
{
    testserver::TestServer server{testserver::ServerOptions{}};
    ASSERT_TRUE(server.listen());
    ModelInstallation ann, bob;
    // Both clocks stand still, set to the present just before bob writes: bob's notice of ann's
    // typing would otherwise end by itself after 6 s, and ann's window of 10 s after bob's message
    // could close while a loaded machine delivers it.
    auto annClock = std::make_shared<ManualClock>();
    auto bobClock = std::make_shared<ManualClock>();
    const auto setToNow = [](ManualClock& clock) {
        clock.advance(std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch() - clock.nowMillis()));
    };
    setToNow(*annClock);
    setToNow(*bobClock);
    ann.modelClock = annClock;
    bob.modelClock = bobClock;
    ann.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
    ASSERT_TRUE(runTask(ann.model->addFriend(bob.id().hex())));
    ASSERT_TRUE(runTask(bob.model->addFriend(ann.id().hex())));
    const ConversationID chat = *ann.model->selectedConversation();
    ASSERT_EQ(bob.model->selectedConversation(), chat);
    ann.model->setVisibleConversation(chat);
    bob.model->setVisibleConversation(chat);

    // Ann types before bob has written: nothing opens the window, nothing is sent.
    ann.model->composerTextChanged(true, chat);
    EXPECT_FALSE(ann.model->typing().outgoingTyping);

    // Bob writes; ann, looking at the chat, types within the window and bob sees it.
    setToNow(*annClock);
    setToNow(*bobClock);
    runTask(bob.model->sendText(QStringLiteral("在吗？")));
    // The message list follows the store and the typing window the session's events: two pumps in
    // no fixed order, so wait for the window bob's message opened, not only for the message.
    const auto windowOpenedByMessage = [&] {
        const auto& messages = ann.model->messages();
        const auto message = std::find_if(messages.begin(), messages.end(),
                                          [](const MessageRecord& m) { return m.body == QStringLiteral("在吗？"); });
        const auto& windows = ann.model->typing().typingActivation;
        const auto window = windows.constFind(chat);
        return message != messages.end() && window != windows.cend()
               && window->sentAt.toMSecsSinceEpoch() == message->sentAt;
    };
    ASSERT_TRUE(waitUntil(windowOpenedByMessage, 30000));
    ann.model->composerTextChanged(true, chat);
    EXPECT_TRUE(ann.model->typing().outgoingTyping);
    ASSERT_TRUE(waitUntil([&] { return bob.model->isPeerTyping(chat); }, 30000));
    EXPECT_FALSE(ann.model->isPeerTyping(chat));

    // Clearing the text sends the typing-off at once.
    ann.model->composerTextChanged(false, chat);
    EXPECT_TRUE(waitUntil([&] { return !bob.model->isPeerTyping(chat); }, 30000));
}

} // namespace
} // namespace tessarin::test
