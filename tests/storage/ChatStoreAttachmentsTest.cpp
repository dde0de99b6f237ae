// Attachments, the download picker, and group members and operations.
#include "tests/storage/StoreFixture.h"

#include "tests/support/RunTask.h"

namespace tessarin::test {
namespace {

// Gives each test a fresh group conversation, and carried() to put one message with one attachment
// into it.
class AttachmentsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        conv = conversation(ConversationKind::group);
    }

    // One message of `kind` carrying one attachment.
    AttachmentRecord carried(const char* kind, qint64 size, AttachmentState state, bool hasThumb = false,
                             qint64 updatedAt = 1)
    {
        // The message is stored before its attachment, which is built from it and refers to it.
        MessageRecord msg = message(conv.convID, 1000);
        msg.kind = QString::fromLatin1(kind);
        store->storeMessage(msg, false, std::nullopt);
        AttachmentRecord record = attachment(msg, size);
        record.state = state;
        record.hasThumb = hasThumb;
        // The picker test gives rising values here, and its expected lists follow that order.
        record.updatedAt = updatedAt;
        store->saveAttachment(record);
        return record;
    }

    ConversationRecord conv;
};

TEST_F(AttachmentsTest, PendingTransfersFollowTheDownloadSettings)
{
    // The candidates differ in one property at a time: kind, size, thumbnail or state. The last
    // argument is updatedAt, rising from 1 to 5 for the first five.
    const AttachmentRecord voice = carried("voice", 10, AttachmentState::pending, false, 1);
    const AttachmentRecord imageNoThumb = carried("image", 10, AttachmentState::pending, false, 2);
    const AttachmentRecord imageThumb = carried("image", 10, AttachmentState::pending, true, 3);
    const AttachmentRecord file999 = carried("file", 999, AttachmentState::pending, false, 4);
    const AttachmentRecord file1000 = carried("file", 1000, AttachmentState::pending, false, 5);
    carried("file", -1, AttachmentState::pending, false, 6); // unknown size: never picked
    carried("voice", 10, AttachmentState::expired, false, 7);
    carried("voice", 10, AttachmentState::failed, false, 10); // waits for a manual retry: never picked
    carried("voice", 10, AttachmentState::ready, false, 8);
    const AttachmentRecord bigVoice = carried("voice", 5000, AttachmentState::pending, false, 9);
    // Marks imageThumb as viewed on another device by writing the row directly. It is the one
    // picture here with both a thumbnail and a viewed mark.
    rawConnection()->execute("INSERT INTO attachmentViewing (blobID, remoteViewed) VALUES (?, 1)", imageThumb.blobID);

    // Reduces the answer to blob ids in the order returned. The arguments are: include files, size
    // bound, include pictures viewed elsewhere, and row limit.
    const auto picked = [&](bool files, std::optional<qint64> maximum, bool viewed, int limit = 100) {
        std::vector<BlobID> ids;
        for (const AttachmentRecord& a : store->fetchPendingTransfers(files, maximum, viewed, limit))
            ids.push_back(a.blobID);
        return ids;
    };
    // With files off and no size bound, voice messages and the picture without a thumbnail are
    // picked; imageThumb is held back until the third argument is true, as the next check shows.
    EXPECT_EQ(picked(false, std::nullopt, false),
              (std::vector<BlobID>{voice.blobID, imageNoThumb.blobID, bigVoice.blobID}));
    EXPECT_EQ(picked(false, std::nullopt, true),
              (std::vector<BlobID>{voice.blobID, imageNoThumb.blobID, imageThumb.blobID, bigVoice.blobID}));
    // The limit holds for voice and pictures too, not only for files.
    EXPECT_EQ(picked(true, 1000, false), (std::vector<BlobID>{voice.blobID, imageNoThumb.blobID, file999.blobID}));
    // The bound is exclusive. A maximum of 1000 above took the file of 999 and left the one of
    // 1000, and here 10 rules out even the attachments of exactly 10.
    EXPECT_EQ(picked(false, 10, true), (std::vector<BlobID>{}));
    // No maximum lifts the bound for known sizes, yet the file of size -1 stays out.
    EXPECT_EQ(picked(true, std::nullopt, false),
              (std::vector<BlobID>{voice.blobID, imageNoThumb.blobID, file999.blobID, file1000.blobID, bigVoice.blobID}));
    EXPECT_EQ(picked(true, std::nullopt, false, 1), (std::vector<BlobID>{voice.blobID}));
    // A negative limit yields nothing rather than everything.
    EXPECT_TRUE(picked(true, std::nullopt, true, -5).empty());

    std::vector<BlobID> retryable;
    // This query takes no download settings, so imageThumb is included although it was held back
    // above. The limit of 3 cuts the list before the files.
    for (const AttachmentRecord& a : store->fetchRetryableAttachments(3))
        retryable.push_back(a.blobID);
    EXPECT_EQ(retryable, (std::vector<BlobID>{voice.blobID, imageNoThumb.blobID, imageThumb.blobID}));
}

TEST_F(AttachmentsTest, StateChangesKeepThePathAndClearTheError)
{
    AttachmentRecord record = carried("file", 10, AttachmentState::pending);
    const auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    // The arguments after the state are path, error and time. A missing path means keep the stored
    // one, while a missing error means clear it.
    store->setAttachmentState(record.blobID, AttachmentState::ready, QStringLiteral("/vault/f"), std::nullopt, at(10));
    // No path is passed with the failure, yet the earlier one must survive beside the new error.
    store->setAttachmentState(record.blobID, AttachmentState::failed, std::nullopt, QStringLiteral("boom"), at(20));
    AttachmentRecord now = *store->fetchAttachment(record.blobID);
    EXPECT_EQ(now.localPath, QStringLiteral("/vault/f"));
    EXPECT_EQ(now.error, QStringLiteral("boom"));
    EXPECT_EQ(now.updatedAt, 20);
    // Going back to ready without an error removes "boom" and still keeps the path from the first
    // call.
    store->setAttachmentState(record.blobID, AttachmentState::ready, std::nullopt, std::nullopt, at(30));
    now = *store->fetchAttachment(record.blobID);
    EXPECT_EQ(now.state, AttachmentState::ready);
    EXPECT_EQ(now.localPath, QStringLiteral("/vault/f"));
    EXPECT_EQ(now.error, std::nullopt);

    store->setAttachmentThumbPath(record.blobID, QStringLiteral("/vault/f.thumb"), at(40));
    EXPECT_EQ(store->fetchAttachment(record.blobID)->thumbPath, QStringLiteral("/vault/f.thumb"));
    // The reverse lookup goes by the exact local path; a path that no attachment has gives an
    // empty result.
    EXPECT_EQ(store->attachmentBlobID(QStringLiteral("/vault/f")), record.blobID);
    EXPECT_EQ(store->attachmentBlobID(QStringLiteral("/vault/other")), std::nullopt);
    // An unknown blob is passed over quietly, so a late state change for a deleted attachment does
    // no harm.
    store->setAttachmentState(BlobID::random(), AttachmentState::ready, std::nullopt, std::nullopt, at(1));
}

TEST_F(AttachmentsTest, MessageAttachmentsComeInTheirOrder)
{
    MessageRecord msg = message(conv.convID, 1000);
    store->storeMessage(msg, false, std::nullopt);
    std::vector<AttachmentRecord> expected;
    // Saved as 2, 0, 1, so that neither the order of saving nor its reverse gives the expected 0,
    // 1, 2.
    for (qint64 idx : {2, 0, 1}) {
        AttachmentRecord record = attachment(msg);
        record.idx = idx;
        store->saveAttachment(record);
        expected.push_back(record);
    }
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.idx < b.idx; });
    EXPECT_EQ(store->fetchMessageAttachments(msg.msgID), expected);
}

TEST_F(AttachmentsTest, ConversationAttachmentsObservationFollowsStateChanges)
{
    const AttachmentRecord record = carried("image", 10, AttachmentState::pending);
    const ConversationRecord other = conversation();
    // An attachment in another conversation, which must not show up in the observed value.
    MessageRecord elsewhere = message(other.convID, 1);
    store->storeMessage(elsewhere, false, std::nullopt);
    store->saveAttachment(attachment(elsewhere));

    auto observation = store->observeConversationAttachments(conv.convID);
    // The first next() delivers the present contents without waiting for a change. The five
    // seconds keep a missing value from hanging the test.
    auto value = runTask(observation->next(), std::chrono::seconds(5));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->keys(), QList<BlobID>{record.blobID});

    // The change is made after the first value was taken, so the second next() has to deliver the
    // new state.
    store->setAttachmentState(record.blobID, AttachmentState::transferring, std::nullopt, std::nullopt,
                              QDateTime::currentDateTimeUtc());
    value = runTask(observation->next(), std::chrono::seconds(5));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->value(record.blobID).state, AttachmentState::transferring);
}

TEST_F(AttachmentsTest, GroupMembersAreReplacedWholeAndOperationsAccumulate)
{
    const UserID admin = UserID::random();
    const UserID left = UserID::random();
    const GroupMemberRecord active{conv.convID, admin, 1, std::nullopt, true};
    // The last field marks a member as active. The one with false is stored as well but left out
    // of the active list.
    store->replaceGroupMembers(conv.convID, {active, GroupMemberRecord{conv.convID, left, 1, 0, false}});
    EXPECT_EQ(store->fetchActiveGroupMembers(conv.convID), std::vector<GroupMemberRecord>{active});

    // The same member twice breaks the insert, and the check after it shows that the old list is
    // still there: the removal and the inserts succeed or fail together.
    EXPECT_THROW(store->replaceGroupMembers(conv.convID, {active, active}), DatabaseError);
    EXPECT_EQ(store->fetchActiveGroupMembers(conv.convID), std::vector<GroupMemberRecord>{active});
    // An empty list is a valid replacement and leaves the group without members.
    store->replaceGroupMembers(conv.convID, {});
    EXPECT_TRUE(store->fetchActiveGroupMembers(conv.convID).empty());

    // The second operation is saved first, so the result must be ordered by its number. Saving
    // number 2 again replaces "op2" with "op2b" instead of adding a third row.
    const GroupOpRecord second{conv.convID, 2, "op2", 20};
    const GroupOpRecord first{conv.convID, 1, "op1", 10};
    store->saveGroupOp(second);
    store->saveGroupOp(first);
    const GroupOpRecord resaved{conv.convID, 2, "op2b", 30};
    store->saveGroupOp(resaved);
    EXPECT_EQ(store->fetchGroupOps(conv.convID), (std::vector<GroupOpRecord>{first, resaved}));
}

} // namespace
} // namespace tessarin::test
