// Account-sync item state: revisions only go up, a late push acknowledgement never cleans a
// newer edit, pulled items win only with a higher revision, and the cursor never goes back.
#include "tests/storage/FamilyHelpers.h"

#include "TessarinStorage/ChatStore/SyncItemError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tessarin::test {
namespace {

using ChatStoreSyncItemsTest = StoreFixture;
using Domain = Proto::SyncDomain;

// Runs the store's sync-item calls and compares the states they return or leave behind. Local
// edits enter through stageSyncChange, which raises the revision and marks the item dirty;
// markSyncItemPushed takes that mark away, and applyRemoteSyncItem and its batch form bring in
// pulled states that are never dirty. Domain and item id together name one state, and random ids
// keep the items apart. Where a whole state is expected, its values stand for domain number, item
// id, revision, dirty, payload, update time and deferred.
TEST_F(ChatStoreSyncItemsTest, PushCleansOnlyTheRevisionItPushed)
{
    const SyncItemID item = SyncItemID::random();
    EXPECT_EQ(store->stageSyncChange(Domain::settings, item, "{\"a\":1}", 10).rev, 1);
    // Settings payloads are replaced, not merged, so this edit leaves only a = 2 and moves the
    // revision from 1 to 2. The returned state is kept as the yardstick for the late
    // acknowledgement below.
    const SyncItemState second = store->stageSyncChange(Domain::settings, item, "{\"a\":2}", 20);
    EXPECT_EQ(second, (SyncItemState{5, item, 2, true, QByteArray("{\"a\":2}"), 20, false}));

    // The acknowledgement for revision 1 comes after edit 2 was staged and must change nothing,
    // not even the update time. If it cleaned the item, edit 2 would drop out of the dirty list
    // before it had been pushed.
    store->markSyncItemPushed(Domain::settings, item, 1, 99);
    EXPECT_EQ(store->syncItemState(Domain::settings, item), second);
    // Now the revision matches: the dirty mark goes and 99 becomes the update time, but the
    // revision stays 2, because an acknowledgement is not an edit.
    store->markSyncItemPushed(Domain::settings, item, 2, 99);
    const auto clean = store->syncItemState(Domain::settings, item);
    EXPECT_FALSE(clean->dirty);
    EXPECT_EQ(clean->updatedAt, 99);
    EXPECT_EQ(clean->rev, 2);

    // Same item id in another domain is another item; unknown items are no error.
    EXPECT_FALSE(store->syncItemState(Domain::contact, item).has_value());
    // Neither call may create a state for a key it does not find, which the lookup after them
    // confirms.
    EXPECT_NO_THROW(store->markSyncItemPushed(Domain::contact, item, 1, 1));
    EXPECT_NO_THROW(store->setSyncItemDeferred(true, Domain::contact, item));
    EXPECT_FALSE(store->syncItemState(Domain::contact, item).has_value());
}

TEST_F(ChatStoreSyncItemsTest, ContactPayloadsMergeKeyByKeyOtherDomainsReplace)
{
    struct Case {
        Domain domain;
        QByteArray first;
        QByteArray second;
        QByteArray stored;
    };
    // Merging needs a JSON object on both sides. In the first row the new note replaces "a" while
    // starred survives; in the last two an array stands on one side, so the new payload replaces
    // the old one whole. The stored text is compared byte for byte.
    const Case cases[] = {
        {Domain::contact, R"({"note":"a","starred":true})", R"({"note":"b"})", R"({"note":"b","starred":true})"},
        {Domain::conversation, R"({"note":"a","starred":true})", R"({"note":"b"})", R"({"note":"b"})"},
        {Domain::contact, R"(["x"])", R"({"note":"b"})", R"({"note":"b"})"},
        {Domain::contact, R"({"note":"a"})", R"([1])", R"([1])"},
    };
    for (const Case& c : cases) {
        // A new id for each case, so that the first payload has nothing from an earlier case to
        // merge with.
        const SyncItemID item = SyncItemID::random();
        store->stageSyncChange(c.domain, item, c.first, 1);
        EXPECT_EQ(store->stageSyncChange(c.domain, item, c.second, 2).payload, c.stored) << c.second.constData();
    }
}

TEST_F(ChatStoreSyncItemsTest, InvalidJsonWhereTheStoreReadsItRollsBack)
{
    const SyncItemID contact = SyncItemID::random();
    store->stageSyncChange(Domain::contact, contact, R"({"note":"a"})", 1);
    // Merging a contact has to parse the new payload. The failure undoes the whole staging, so the
    // revision is still 1 and not 2.
    EXPECT_THROW(store->stageSyncChange(Domain::contact, contact, "not json", 2), SyncItemError);
    EXPECT_EQ(store->syncItemState(Domain::contact, contact)->rev, 1);

    // A favorite's payload is read even on its first staging, to look for the deleted mark.
    EXPECT_THROW(store->stageSyncChange(Domain::favorite, SyncItemID::random(), "{oops", 2), SyncItemError);
    // The one dirty item is the contact from its first staging; a row left by the failed favorite
    // would make it two.
    EXPECT_TRUE(store->dirtySyncItems(10).size() == 1);
    // A negative limit lists nothing (SQLite would read it as no limit).
    EXPECT_TRUE(store->dirtySyncItems(-1).empty());
    // Where the store does not read the payload, any bytes are kept as given.
    EXPECT_NO_THROW(store->stageSyncChange(Domain::settings, SyncItemID::random(), "not json", 2));
}

TEST_F(ChatStoreSyncItemsTest, FavoriteMarkedDeletedIsRemovedWithTheStagedChange)
{
    // The favorite rows are inserted and counted with plain SQL, so the test looks at the table
    // itself and not at the sync state.
    auto db = rawConnection();
    auto favorite = [&](const SyncItemID& id) {
        db->execute("INSERT INTO favorite(favID, kind, createdAt, updatedAt) VALUES(?, 'text', 1, 1)", id);
    };
    auto exists = [&](const SyncItemID& id) {
        return db->fetchValue<qint64>("SELECT count(*) FROM favorite WHERE favID = ?", id) == 1;
    };
    const SyncItemID deleted = SyncItemID::random();
    const SyncItemID kept = SyncItemID::random();
    const SyncItemID notDeleted = SyncItemID::random();
    for (const auto& id : {deleted, kept, notDeleted})
        favorite(id);
    // Only a deleted value of true removes the row. A payload without the key and one with false
    // both keep it, so the value counts and not just the presence of the key.
    store->stageSyncChange(Domain::favorite, deleted, R"({"deleted":true})", 1);
    store->stageSyncChange(Domain::favorite, kept, R"({"title":"x"})", 1);
    store->stageSyncChange(Domain::favorite, notDeleted, R"({"deleted":false})", 1);
    EXPECT_FALSE(exists(deleted));
    EXPECT_TRUE(exists(kept));
    EXPECT_TRUE(exists(notDeleted));
}

TEST_F(ChatStoreSyncItemsTest, PulledItemWinsOnlyWithAHigherRevision)
{
    const SyncItemID item = SyncItemID::random();
    // Four stagings bring the item to revision 4, still dirty.
    for (int i = 0; i < 4; ++i)
        store->stageSyncChange(Domain::contact, item, "{}", i);
    // Set beforehand so that the winning pull below can be seen to clear it.
    store->setSyncItemDeferred(true, Domain::contact, item);
    // An equal revision is not enough: 4 against 4 returns false and the local payload stays.
    EXPECT_FALSE(store->applyRemoteSyncItem(Domain::contact, item, 4, QByteArray("{\"r\":4}"), 50));
    EXPECT_EQ(store->syncItemState(Domain::contact, item)->payload, QByteArray("{}"));

    // 5 beats 4 even though the local edit was never pushed. The pulled state replaces payload and
    // update time and clears both the dirty and the deferred mark.
    EXPECT_TRUE(store->applyRemoteSyncItem(Domain::contact, item, 5, QByteArray("{\"r\":5}"), 50));
    EXPECT_EQ(store->syncItemState(Domain::contact, item),
              (SyncItemState{2, item, 5, false, QByteArray("{\"r\":5}"), 50, false}));
    // An unknown item has no revision to beat, so it is stored, here even without a payload.
    EXPECT_TRUE(store->applyRemoteSyncItem(Domain::contact, SyncItemID::random(), 3, std::nullopt, 1));

    // Staging over a deferred item clears the flag.
    store->setSyncItemDeferred(true, Domain::contact, item);
    EXPECT_FALSE(store->stageSyncChange(Domain::contact, item, "{}", 60).deferred);
}

TEST_F(ChatStoreSyncItemsTest, PulledItemsStoredTogetherFollowTheRuleInTurn)
{
    const SyncItemID kept = SyncItemID::random(), fresh = SyncItemID::random();
    // Leaves the item at revision 3, the same as the pulled one it meets below.
    for (int i = 0; i < 3; ++i)
        store->stageSyncChange(Domain::contact, kept, "{}", i);
    const std::optional<SyncItemState> before = store->syncItemState(Domain::contact, kept);
    // The result holds one flag per item, in the order given, and each item is judged against what
    // those before it left. The fresh item goes to revision 1, then 2, and the second revision 2
    // is refused, so the payload with r = 2 remains.
    const std::vector<bool> stored = store->applyRemoteSyncItems({
        {2, kept, 3, false, QByteArray("{\"r\":3}"), 5, true},  // not newer than the local change
        {2, fresh, 1, true, QByteArray("{\"r\":1}"), 5, true},  // pulled items are never dirty
        {2, fresh, 2, false, QByteArray("{\"r\":2}"), 6, true}, // the same item again, newer
        {2, fresh, 2, false, QByteArray("{\"r\":9}"), 7, true}, // not newer than the one before it
    });
    EXPECT_EQ(stored, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(store->syncItemState(Domain::contact, fresh),
              (SyncItemState{2, fresh, 2, false, QByteArray("{\"r\":2}"), 6, true}));
    EXPECT_EQ(store->syncItemState(Domain::contact, kept), before);

    // The call may name items that are not deferred and items that do not exist: the first stay
    // exactly as they were, the second are no error.
    store->setSyncItemsDeferred(false, {{Domain::contact, fresh}, {Domain::contact, kept}, {Domain::contact, SyncItemID::random()}});
    EXPECT_FALSE(store->syncItemState(Domain::contact, fresh)->deferred);
    EXPECT_EQ(store->syncItemState(Domain::contact, kept), before);
    EXPECT_TRUE(store->applyRemoteSyncItems({}).empty());
}

TEST_F(ChatStoreSyncItemsTest, BatchesComeOldestFirstUpToTheLimit)
{
    // Staged out of time order and across two domains: by time the order is b (10), c (20), a
    // (30), so a limit of 2 gives b and c. Order of insertion would have given a and b.
    const SyncItemID a = SyncItemID::random(), b = SyncItemID::random(), c = SyncItemID::random();
    store->stageSyncChange(Domain::settings, a, "{}", 30);
    store->stageSyncChange(Domain::settings, b, "{}", 10);
    store->stageSyncChange(Domain::contact, c, "{}", 20);
    std::vector<SyncItemID> dirty;
    for (const auto& state : store->dirtySyncItems(2))
        dirty.push_back(state.itemID);
    EXPECT_EQ(dirty, (std::vector<SyncItemID>{b, c}));

    store->setSyncItemDeferred(true, Domain::settings, a);
    // The limit is well above one, so the single result comes from the deferred mark and not from
    // the cut-off.
    const auto deferred = store->deferredSyncItems(10);
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_EQ(deferred[0].itemID, a);

    // The order of the ids is not part of the check, so both lists are sorted first. The contact
    // item c must not appear among the settings.
    auto ids = store->syncItemIDs(Domain::settings);
    std::sort(ids.begin(), ids.end());
    auto expected = std::vector<SyncItemID>{a, b};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
}

TEST_F(ChatStoreSyncItemsTest, CursorNeverMovesBackwards)
{
    // A store that has never synced starts at 0. Going from 50 to 40 is ignored without an error,
    // while 51 is taken.
    EXPECT_EQ(store->syncCursor(), 0);
    store->advanceSyncCursor(50);
    store->advanceSyncCursor(40);
    EXPECT_EQ(store->syncCursor(), 50);
    store->advanceSyncCursor(51);
    EXPECT_EQ(store->syncCursor(), 51);
}

TEST_F(ChatStoreSyncItemsTest, RevisionAtItsMaximumIsRefusedNotWrapped)
{
    const SyncItemID item = SyncItemID::random();
    // A pulled revision is stored as it comes, even the largest a qint64 holds. The next local
    // edit would need one more, which would overflow, so staging throws and the stored revision
    // stays.
    store->applyRemoteSyncItem(Domain::settings, item, std::numeric_limits<qint64>::max(), QByteArray("{}"), 1);
    EXPECT_THROW(store->stageSyncChange(Domain::settings, item, "{}", 2), SyncItemError);
    EXPECT_EQ(store->syncItemState(Domain::settings, item)->rev, std::numeric_limits<qint64>::max());
}

TEST_F(ChatStoreSyncItemsTest, ObservationYieldsCurrentValueThenAfterEachCommit)
{
    const SyncItemID item = SyncItemID::random();
    auto observation = store->observeSyncItemState(Domain::settings, item);
    // The item has no state yet, so the first value is empty.
    EXPECT_EQ(nextValue(*observation), std::nullopt);
    store->stageSyncChange(Domain::settings, item, "{}", 1);
    EXPECT_EQ(nextValue(*observation)->rev, 1);
    // A write that leaves the value as it was still yields it again.
    store->setSyncItemDeferred(true, Domain::settings, SyncItemID::random());
    // This stages another item. The observed one is fetched again all the same and comes out
    // unchanged at revision 1.
    store->stageSyncChange(Domain::settings, SyncItemID::random(), "{}", 1);
    EXPECT_EQ(nextValue(*observation)->rev, 1);
}

} // namespace
} // namespace tessarin::test
