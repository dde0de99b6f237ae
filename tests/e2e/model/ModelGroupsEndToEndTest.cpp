// Group operations through two application models against the reference server: each change made
// in one model shows in the other's view of the group, and a tampered stored operation gives the
// chain warning.

#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessarin::test {
namespace {

class ModelGroupsEndToEndTest : public ::testing::Test {
protected:
    ModelGroupsEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    // The group as the user's model shows it once selected: refreshed from the server's chain.
    static const std::optional<SessionEngine::GroupView>& shown(ModelInstallation& user, const ConversationID& group)
    {
        user.model->setSelectedConversation(group);
        runTask(user.model->refreshGroupState(group));
        return user.model->groupState();
    }
    static bool shownWith(ModelInstallation& user, const ConversationID& group, const UserID& member, bool present)
    {
        const auto& view = shown(user, group);
        return view && view->isHealthy && view->state.isMember(member) == present;
    }

    testserver::TestServer server;
};

TEST_F(ModelGroupsEndToEndTest, CreateRenameRemoveAddAndLeaveReachTheOtherModel)
{
    ModelInstallation ann, bob;
    ann.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
    ASSERT_TRUE(runTask(ann.model->addFriend(bob.id().hex())));

    const std::optional<ConversationID> created =
        runTask(ann.model->createGroup(QStringLiteral("周末爬山"), {bob.id()}));
    ASSERT_TRUE(created) << ann.model->banner().value_or(AppBanner{}).text.toStdString();
    const ConversationID group = *created;
    EXPECT_EQ(ann.model->selectedConversation(), group);
    // The new group is selected; its view follows once the list shows it.
    ASSERT_TRUE(waitUntil([&] { return ann.model->groupState().has_value(); }, 30000));
    EXPECT_TRUE(ann.model->groupState()->state.isMember(bob.id()));
    EXPECT_TRUE(ann.model->isGroupAdmin());

    // Bob's list shows the group with both members.
    ASSERT_TRUE(waitUntil([&] { return bob.conversation(group).has_value(); }, 30000));
    EXPECT_EQ(bob.conversation(group)->kind, ConversationKind::group);
    ASSERT_TRUE(waitUntil([&] { return shownWith(bob, group, ann.id(), true); }, 30000));
    EXPECT_TRUE(bob.model->groupState()->state.isMember(bob.id()));
    EXPECT_FALSE(bob.model->isGroupAdmin());

    ASSERT_TRUE(runTask(ann.model->renameGroup(group, QStringLiteral("读书会"))));
    EXPECT_TRUE(waitUntil([&] { return bob.model->conversationTitle(group) == QStringLiteral("读书会"); }, 30000))
        << bob.model->conversationTitle(group).toStdString();

    ASSERT_TRUE(runTask(ann.model->removeGroupMember(bob.id(), group)));
    EXPECT_FALSE(ann.model->groupState()->state.isMember(bob.id()));
    EXPECT_TRUE(waitUntil([&] { return shownWith(bob, group, bob.id(), false); }, 30000));

    ASSERT_TRUE(runTask(ann.model->addGroupMembers({bob.id()}, group)));
    EXPECT_TRUE(ann.model->groupState()->state.isMember(bob.id()));
    EXPECT_TRUE(waitUntil([&] { return shownWith(bob, group, bob.id(), true); }, 30000));

    bob.model->setSelectedConversation(group);
    ASSERT_TRUE(runTask(bob.model->leaveGroup(group)));
    EXPECT_TRUE(waitUntil([&] { return shownWith(ann, group, bob.id(), false); }, 30000));
    EXPECT_FALSE(ann.model->banner()) << ann.model->banner().value_or(AppBanner{}).text.toStdString();
    EXPECT_FALSE(bob.model->banner()) << bob.model->banner().value_or(AppBanner{}).text.toStdString();

    // One of ann's stored operations altered on disk: her view of the group warns of the chain.
    std::vector<GroupOpRecord> operations = ann.model->store().fetchGroupOps(group);
    ASSERT_GE(operations.size(), 2u);
    GroupOpRecord tampered = operations[1];
    tampered.bytes[tampered.bytes.size() - 1] = char(tampered.bytes.back() ^ 0x01);
    ann.model->store().saveGroupOp(tampered);
    ann.model->setBanner(std::nullopt);
    const auto& view = shown(ann, group);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->isHealthy);
    ASSERT_TRUE(view->brokenReason);
    EXPECT_EQ(*view->brokenReason, GroupChain::ChainError::badSignature(std::uint32_t(tampered.epoch)).reasonText());
    ASSERT_TRUE(ann.model->banner());
    EXPECT_EQ(ann.model->banner()->kind, AppBanner::Kind::danger);
    EXPECT_EQ(ann.model->banner()->text, QString::fromUtf8("⚠️ 群「读书会」的成员记录校验不通过：") + *view->brokenReason
                                             + QString::fromUtf8("。在恢复之前请勿发送敏感内容。"));
}

// Leaving, adding and removing are applied at a third member whose group stays open: its model
// follows once its engine has the operation (here with the next group message), without the
// group being selected again.
TEST_F(ModelGroupsEndToEndTest, MembershipChangesFollowAtAnOpenThirdMember)
{
    ModelInstallation ann, bob, cat;
    ann.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
    cat.registerAccount(server.baseUrl(), QStringLiteral("cat"));
    ASSERT_TRUE(runTask(ann.model->addFriend(bob.id().hex())));
    ASSERT_TRUE(runTask(ann.model->addFriend(cat.id().hex())));
    const std::optional<ConversationID> created =
        runTask(ann.model->createGroup(QStringLiteral("周末爬山"), {bob.id(), cat.id()}));
    ASSERT_TRUE(created) << ann.model->banner().value_or(AppBanner{}).text.toStdString();
    const ConversationID group = *created;

    const auto catShowsBob = [&](bool present) {
        const auto& members = cat.model->groupMembers();
        const bool listed = std::any_of(members.begin(), members.end(),
                                        [&](const GroupMemberRecord& m) { return m.userID == bob.id(); });
        const auto& view = cat.model->groupState();
        return listed == present && view && view->state.isMember(bob.id()) == present;
    };
    const auto catListsEpochOf = [&](const ConversationRecord* at) {
        const std::optional<ConversationRecord> listed = cat.conversation(group);
        return listed && at && listed->groupEpoch == at->groupEpoch;
    };
    ASSERT_TRUE(waitUntil([&] { return cat.conversation(group).has_value(); }, 30000));
    cat.model->setSelectedConversation(group);
    ASSERT_TRUE(waitUntil([&] { return catShowsBob(true); }, 30000));

    bob.model->setSelectedConversation(group);
    ASSERT_TRUE(runTask(bob.model->leaveGroup(group)));
    runTask(ann.model->sendText(QStringLiteral("bob 走了")));
    ASSERT_TRUE(waitUntil([&] { return cat.windowHas(QStringLiteral("bob 走了")); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return catShowsBob(false); }, 30000));
    // The list's picture of the group is read again for the new epoch.
    const std::optional<ConversationRecord> atAnn = ann.model->store().fetchConversation(group);
    EXPECT_TRUE(waitUntil([&] { return catListsEpochOf(atAnn ? &*atAnn : nullptr); }, 30000));

    // Adding is announced by itself.
    ASSERT_TRUE(runTask(ann.model->addGroupMembers({bob.id()}, group)));
    EXPECT_TRUE(waitUntil([&] { return catShowsBob(true); }, 30000));

    ASSERT_TRUE(runTask(ann.model->removeGroupMember(bob.id(), group)));
    runTask(ann.model->sendText(QStringLiteral("bob 被移出")));
    ASSERT_TRUE(waitUntil([&] { return cat.windowHas(QStringLiteral("bob 被移出")); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return catShowsBob(false); }, 30000));
    EXPECT_EQ(cat.model->selectedConversation(), group);
    EXPECT_FALSE(cat.model->banner()) << cat.model->banner().value_or(AppBanner{}).text.toStdString();
}

} // namespace
} // namespace tessarin::test
