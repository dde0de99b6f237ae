// Local group notices: stored once per group and epoch, never moving activity backwards.
#include "tests/storage/FamilyHelpers.h"

namespace tessarin::test {
namespace {

using ChatStoreGroupNoticesTest = StoreFixture;

TEST_F(ChatStoreGroupNoticesTest, StoresTheNoticeMessageOncePerEpoch)
{
    const ConversationRecord group = conversation(ConversationKind::group, 1000);
    const UserID actor = UserID::random();
    const GroupNotice added{GroupNotice::Operation::add, actor, {UserID::random()}, std::nullopt, 3};

    EXPECT_TRUE(store->insertLocalGroupNotice(added, group.convID, 2000));
    // The message ID is derived from the group and the epoch, here 3. That is how the test finds
    // the message, and why a second notice of the same epoch meets the same ID.
    const auto stored = store->fetchMessage(GroupNotice::localMessageID(group.convID, 3));
    ASSERT_TRUE(stored);
    EXPECT_EQ(groupNotice(*stored), added);
    EXPECT_EQ(stored->senderUserID, actor);
    // A local notice names the acting user but no device, and the next line shows that it has no
    // envelope either.
    EXPECT_EQ(stored->senderDeviceID, DeviceID());
    EXPECT_EQ(stored->envID, std::nullopt);
    EXPECT_EQ(stored->state, MessageState::delivered);
    EXPECT_FALSE(stored->outgoing);
    EXPECT_TRUE(stored->verified);
    EXPECT_EQ(stored->sentAt, 2000);
    EXPECT_EQ(stored->receivedAt, 2000);
    EXPECT_EQ(stored->body, std::nullopt);
    // The notice is later than the group's activity, so that moves from 1000 to 2000.
    EXPECT_EQ(store->fetchConversation(group.convID)->lastActivityAt, 2000);

    // Same epoch again, even another notice at a later time: nothing changes.
    const GroupNotice renamed{GroupNotice::Operation::rename, actor, {}, QStringLiteral("new"), 3};
    EXPECT_FALSE(store->insertLocalGroupNotice(renamed, group.convID, 9000));
    EXPECT_EQ(groupNotice(*store->fetchMessage(stored->msgID)), added);
    EXPECT_EQ(store->fetchConversation(group.convID)->lastActivityAt, 2000);

    // An older notice is stored but leaves the later activity.
    const GroupNotice older{GroupNotice::Operation::remove, actor, {UserID::random()}, std::nullopt, 4};
    EXPECT_TRUE(store->insertLocalGroupNotice(older, group.convID, 500));
    const auto conversationAfter = store->fetchConversation(group.convID);
    EXPECT_EQ(conversationAfter->lastActivityAt, 2000);
    // A notice adds nothing to the unread count and leaves the preview as it was.
    EXPECT_EQ(conversationAfter->unreadCount, 0);
    EXPECT_EQ(conversationAfter->lastPreview, group.lastPreview);
}

TEST_F(ChatStoreGroupNoticesTest, NoticeOfAnUnstoredConversationIsRejected)
{
    const GroupNotice notice{GroupNotice::Operation::create, UserID::random(), {}, QStringLiteral("g"), 1};
    // No row exists for this conversation, so the database refuses the insert and no message is
    // left without a conversation.
    EXPECT_THROW(store->insertLocalGroupNotice(notice, ConversationID::random(), 1), DatabaseError);
}

TEST_F(ChatStoreGroupNoticesTest, OnlyTheExactKindWithAReadablePayloadIsANotice)
{
    MessageRecord record = message(ConversationID::random(), 1);
    // Only the capital G is wrong here, as the payload is readable, so the kind has to be compared
    // with regard to case.
    record.kind = QStringLiteral("GroupNotice");
    record.payload = GroupNotice{GroupNotice::Operation::admin, UserID::random(), {}, std::nullopt, 1}.toJson();
    EXPECT_FALSE(isGroupNotice(record));
    EXPECT_EQ(groupNotice(record), std::nullopt);
    record.kind = QStringLiteral("groupNotice");
    EXPECT_TRUE(groupNotice(record).has_value());
    // Valid JSON without the fields of a notice. isGroupNotice looks at the kind alone and still
    // says yes, while groupNotice also has to read the payload and gives nothing.
    record.payload = QByteArray("{}");
    EXPECT_TRUE(isGroupNotice(record));
    EXPECT_EQ(groupNotice(record), std::nullopt);
}

} // namespace
} // namespace tessarin::test
