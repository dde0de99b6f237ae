// Viewed state shared between own devices, announced once, and the control outbox.
#include "tests/storage/FamilyHelpers.h"

namespace tessarin::test {
namespace {

// One row of the viewing table. The defaulted comparison lets a test check the three flags
// together.
struct Row {
    bool localViewed;
    bool remoteViewed;
    bool announced;
    friend bool operator==(const Row&, const Row&) = default;
};

class ChatStoreAttachmentViewsTest : public StoreFixture {
protected:
    // Reads the table past the store's own methods, so the flags are checked as stored. An empty
    // result means that the blob has no row, which differs from a row with all flags false.
    std::optional<Row> row(const BlobID& blob)
    {
        return rawConnection()->fetchOne(
            "SELECT localViewed, remoteViewed, announced FROM attachmentViewing WHERE blobID = ?",
            [](const Statement& s) { return Row{s.get<bool>(0), s.get<bool>(1), s.get<bool>(2)}; }, blob);
    }
};

TEST_F(ChatStoreAttachmentViewsTest, LocalOpenAnnouncesOnlyWhatIsNotKnownAsViewed)
{
    const BlobID fresh = BlobID::random();
    store->markAttachmentViewed(fresh);
    // A local open with no earlier knowledge leaves announced false, which is what makes the blob
    // pending.
    EXPECT_EQ(row(fresh), (Row{true, false, false}));

    const BlobID reported = BlobID::random();
    store->recordViewedElsewhere(MessageID::random(), {reported}, false);
    // A blob reported by another device starts out as announced, since there is no news to send
    // back.
    EXPECT_EQ(row(reported), (Row{false, true, true}));
    store->markAttachmentViewed(reported);
    // Opening it here adds localViewed and leaves announced set, so no announcement is queued.
    EXPECT_EQ(row(reported), (Row{true, true, true}));

    store->markViewedAnnounced({fresh});
    store->markAttachmentViewed(fresh); // opened again: nothing new to announce
    EXPECT_EQ(row(fresh), (Row{true, false, true}));
    EXPECT_TRUE(store->pendingViewedAnnouncements(100).empty());
}

TEST_F(ChatStoreAttachmentViewsTest, AReportIsAppliedOnce)
{
    const MessageID report = MessageID::random();
    const BlobID first = BlobID::random();
    const BlobID later = BlobID::random();
    const BlobID mine = BlobID::random();
    store->markAttachmentViewed(mine);
    store->markViewedAnnounced({mine});

    EXPECT_TRUE(store->recordViewedElsewhere(report, {first}, false));
    // The message id decides whether a report is new. This repeat carries another blob and asks
    // for everything, and both must be ignored.
    EXPECT_FALSE(store->recordViewedElsewhere(report, {later}, true));
    EXPECT_FALSE(row(later).has_value());
    EXPECT_EQ(row(mine), (Row{true, false, true})); // the repeated request marked nothing pending

    // A new report asking for everything makes every viewed blob pending again.
    EXPECT_TRUE(store->recordViewedElsewhere(MessageID::random(), {}, true));
    auto pending = store->pendingViewedAnnouncements(100);
    // The ids are random and the store answers in id order, so the expected list is sorted before
    // comparing. It holds both the remotely viewed blob and the local one.
    auto expected = std::vector<BlobID>{first, mine};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pending, expected);
    EXPECT_TRUE(store->isViewedElsewhere(first));
    // A blob viewed on this device alone does not count as viewed elsewhere, and neither does an
    // unknown one.
    EXPECT_FALSE(store->isViewedElsewhere(mine));
    EXPECT_FALSE(store->isViewedElsewhere(BlobID::random()));
}

TEST_F(ChatStoreAttachmentViewsTest, PendingAnnouncementsAreClampedAndInIdOrder)
{
    std::vector<BlobID> blobs;
    // 120 blobs exceed the cap of 100: asking for 500 returns the 100 smallest ids, and the last
    // 20 follow once those are marked.
    for (int i = 0; i < 120; ++i) {
        blobs.push_back(BlobID::random());
        store->markAttachmentViewed(blobs.back());
    }
    std::sort(blobs.begin(), blobs.end());
    const auto first = store->pendingViewedAnnouncements(500);
    EXPECT_EQ(first, std::vector<BlobID>(blobs.begin(), blobs.begin() + 100));
    // A negative limit is clamped to nothing; it does not mean unlimited.
    EXPECT_TRUE(store->pendingViewedAnnouncements(-3).empty());
    store->markViewedAnnounced(first);
    store->markViewedAnnounced({BlobID::random()}); // unknown blobs are ignored
    EXPECT_EQ(store->pendingViewedAnnouncements(100), std::vector<BlobID>(blobs.begin() + 100, blobs.end()));
}

TEST_F(ChatStoreAttachmentViewsTest, ControlOutboxKeepsEntriesInQueueOrderUntilRemoved)
{
    const ConversationID conv = ConversationID::random();
    // The later entry, with time 200, is queued first, so the expected order early, late can only
    // come from the times 100 and 200 and not from insertion.
    const OutboxRecord late{MessageID::random(), conv, "late", 0, 200, {}, {}};
    const OutboxRecord early{MessageID::random(), conv, "early", 0, 100, {}, {}};
    store->enqueueControlMessage(late);
    store->enqueueControlMessage(early);
    // A second entry with the same message id is refused, and the list below shows that the first
    // one survives unchanged.
    EXPECT_THROW(store->enqueueControlMessage(early), DatabaseError);
    EXPECT_EQ(store->controlOutboxEntries(), (std::vector<OutboxRecord>{early, late}));

    store->removeControlMessage(early.msgID);
    // Removing an entry that is already gone is no error, so a removal can be repeated.
    EXPECT_NO_THROW(store->removeControlMessage(early.msgID));
    EXPECT_EQ(store->controlOutboxEntries(), (std::vector<OutboxRecord>{late}));
}

} // namespace
} // namespace tessarin::test
