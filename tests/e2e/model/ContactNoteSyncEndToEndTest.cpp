// A contact's remark changed on one device of the account renames the contact in the other
// device's model while it runs, without a message from that contact to set it off.

#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

class ContactNoteSyncEndToEndTest : public ::testing::Test {
protected:
    ContactNoteSyncEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }
    testserver::TestServer server;
};

TEST_F(ContactNoteSyncEndToEndTest, ARemarkSetOnOneDeviceRenamesTheContactOnTheOther)
{
    ModelInstallation desktop, laptop, bob;
    desktop.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
    laptop.addAsSecondDevice(desktop, server.baseUrl());
    ASSERT_TRUE(runTask(desktop.model->addFriend(bob.id().hex())));
    const ConversationID conversation = *desktop.model->selectedConversation();
    runTask(desktop.model->sendText(QStringLiteral("在吗")));
    ASSERT_TRUE(waitUntil([&] { return bob.conversation(conversation).has_value(); }, 30000));
    bob.model->setSelectedConversation(conversation);
    runTask(bob.model->sendText(QStringLiteral("在")));
    // The laptop knows Bob by his user name.
    ASSERT_TRUE(waitUntil([&] { return laptop.model->conversationTitle(conversation) == QStringLiteral("bob"); }, 30000));

    const std::vector<std::optional<QString>> remarks{QString::fromUtf8("老同学"), std::nullopt};
    for (const std::optional<QString>& remark : remarks) {
        runTask(desktop.model->session().setContactPreferences(bob.id(), remark, {}));
        const QString shown = remark.value_or(QStringLiteral("bob"));
        EXPECT_TRUE(waitUntil([&] { return laptop.model->conversationTitle(conversation) == shown; }, 30000))
            << laptop.model->conversationTitle(conversation).toStdString();
        EXPECT_EQ(laptop.model->contacts().value(bob.id()).displayName(), shown);
    }
}

} // namespace
} // namespace tessarin::test
