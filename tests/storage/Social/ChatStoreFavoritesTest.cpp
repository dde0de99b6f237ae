// Favorites: the pin merge, the server-copy deletion queue, tags, search and observation.
#include "TessarinStorage/Social/FavoritePin.h"
#include "tests/storage/StoreFixture.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace tessarin;
using tessarin::test::runTask;

namespace {

// The blobId inside kPin and kPinReordered. The three must stay the same, since the deletion test
// expects this blob in the queue after storing kPin.
const QString kBlobHex = QStringLiteral("00112233445566778899aabbccddeeff");
const QByteArray kPin = R"({"blobId":"00112233445566778899aabbccddeeff","key":"a2V5","chunks":1})";
// The same descriptor as another encoder writes it: other key order, spacing and number form.
const QByteArray kPinReordered = R"({ "chunks": 1.0, "key": "a2V5", "blobId": "00112233445566778899aabbccddeeff" })";
// Differs from kPin in blobId alone, so that field is what makes it another copy.
const QByteArray kOtherPin = R"({"blobId":"ffeeddccbbaa99887766554433221100","key":"a2V5","chunks":1})";

// Builds a record with a random identifier, so each call stands for a new row. updatedAt starts
// equal to createdAt, and the optional fields stay absent.
FavoriteRecord favorite(qint64 createdAt = 1000, FavoriteKind kind = FavoriteKind::text)
{
    FavoriteRecord record;
    record.favID = SyncItemID::random();
    record.kind = kind;
    record.createdAt = createdAt;
    record.updatedAt = createdAt;
    return record;
}

class ChatStoreFavoritesTest : public tessarin::test::StoreFixture {};

} // namespace

TEST_F(ChatStoreFavoritesTest, RecordWithEveryOptionalAbsentOrPresentReadsBackEqual)
{
    FavoriteRecord bare = favorite();
    FavoriteRecord full = favorite(2000, FavoriteKind::moment);
    full.title = QStringLiteral("小明的朋友圈");
    full.body = QStringLiteral("body");
    full.sourceMsgID = MessageID::random();
    full.sourceConvID = ConversationID::random();
    full.sourceSenderID = UserID::random();
    full.sourceSentAt = 7;
    full.blobID = BlobID::random();
    full.localPath = QStringLiteral("ab/snapshot.json");
    full.sizeBytes = 42;
    full.pin = kPin;
    full.tags = QStringLiteral("x,y");
    for (const FavoriteRecord& record : {bare, full}) {
        store->upsertFavorite(record);
        EXPECT_EQ(store->fetchFavorite(record.favID), record);
    }
    // An unknown identifier gives an empty result, not an error.
    EXPECT_FALSE(store->fetchFavorite(SyncItemID::random()).has_value());
}

TEST_F(ChatStoreFavoritesTest, UpsertKeepsStoredPinBytesAndLocalPathWhileTheSameCopyIsNamed)
{
    // One upsert over a row that holds kPin and the stored path. An absent pin, or one naming the
    // same blob, leaves the stored pin bytes as they were, and the stored path stays unless the
    // incoming record brings its own. A pin for another blob replaces the pin, and the old path
    // goes with it because it belonged to the earlier copy.
    struct Case {
        const char* name;
        std::optional<QByteArray> incomingPin;
        std::optional<QString> incomingPath;
        std::optional<QByteArray> expectedPin;
        std::optional<QString> expectedPath;
    };
    const QString stored = QStringLiteral("vault/L.bin");
    const QString brought = QStringLiteral("vault/M.bin");
    const Case cases[] = {
        {"no pin, no path", std::nullopt, std::nullopt, kPin, stored},
        {"same copy, keys reordered", kPinReordered, std::nullopt, kPin, stored},
        {"same copy with own path", kPinReordered, brought, kPin, brought},
        {"new copy", kOtherPin, std::nullopt, kOtherPin, std::nullopt},
        {"new copy with own path", kOtherPin, brought, kOtherPin, brought},
    };
    // The fresh identifier gives each case its own row, so no case starts from the result of
    // another.
    for (const Case& c : cases) {
        FavoriteRecord record = favorite();
        record.pin = kPin;
        record.localPath = stored;
        store->upsertFavorite(record);

        FavoriteRecord incoming = record;
        incoming.pin = c.incomingPin;
        incoming.localPath = c.incomingPath;
        incoming.title = QStringLiteral("changed");
        store->upsertFavorite(incoming);

        const auto saved = store->fetchFavorite(record.favID);
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(saved->pin, c.expectedPin) << c.name;
        EXPECT_EQ(saved->localPath, c.expectedPath) << c.name;
        // The title comes from the incoming record in every case, so keeping the pin and path does
        // not hold back the other fields.
        EXPECT_EQ(saved->title, QStringLiteral("changed")) << c.name;
    }
}

TEST_F(ChatStoreFavoritesTest, UpsertWithoutStoredPinKeepsLocalPathAndTreatsArraysAsOneCopy)
{
    FavoriteRecord noPin = favorite();
    noPin.localPath = QStringLiteral("m/snapshot.json");
    store->upsertFavorite(noPin);
    // Neither side has a pin here, so nothing says the copy changed, and the missing path does not
    // erase the stored one.
    FavoriteRecord incoming = noPin;
    incoming.localPath.reset();
    store->upsertFavorite(incoming);
    EXPECT_EQ(store->fetchFavorite(noPin.favID)->localPath, noPin.localPath);

    FavoriteRecord arrays = favorite();
    arrays.pin = QByteArray("[1]");
    arrays.localPath = QStringLiteral("a");
    store->upsertFavorite(arrays);
    // Both pins are valid JSON but carry no blobId to tell them apart, so they count as the same
    // copy. The stored "[1]" and its path both survive, and the row equals the first record.
    FavoriteRecord otherArray = arrays;
    otherArray.pin = QByteArray("[2, 3]");
    otherArray.localPath.reset();
    store->upsertFavorite(otherArray);
    EXPECT_EQ(store->fetchFavorite(arrays.favID), arrays);
}

TEST_F(ChatStoreFavoritesTest, StoredPinThatIsNotJsonCanStillBeReplacedAndDeleted)
{
    FavoriteRecord broken = favorite();
    broken.pin = QByteArray("{not json");
    broken.localPath = QStringLiteral("old");
    store->upsertFavorite(broken); // a new row is stored as given

    // With no pin coming in, the unreadable bytes and the path stay exactly as stored.
    FavoriteRecord same = broken;
    same.pin.reset();
    same.localPath.reset();
    store->upsertFavorite(same);
    EXPECT_EQ(store->fetchFavorite(broken.favID), broken);

    // An unreadable stored pin does not match the readable one that arrives. The pin is replaced
    // and the old path dropped, as for any new copy, and the update does not fail over the bytes
    // already there.
    FavoriteRecord replaced = broken;
    replaced.pin = kPin;
    replaced.localPath.reset();
    store->upsertFavorite(replaced);
    EXPECT_EQ(store->fetchFavorite(broken.favID), replaced);

    // The row can be deleted although its pin cannot be parsed. No blob can be read from it, so
    // nothing enters the queue.
    FavoriteRecord brokenToDelete = favorite();
    brokenToDelete.pin = QByteArray("[1");
    store->upsertFavorite(brokenToDelete);
    store->deleteFavorite(brokenToDelete.favID);
    EXPECT_FALSE(store->fetchFavorite(brokenToDelete.favID).has_value());
    EXPECT_TRUE(store->pendingFavoriteBlobDeletions().empty());
}

TEST_F(ChatStoreFavoritesTest, IncomingPinThatIsNotJsonFailsAndLeavesTheFavorite)
{
    FavoriteRecord record = favorite();
    record.pin = kPin;
    store->upsertFavorite(record);
    FavoriteRecord incoming = record;
    // A JSON string, so neither an object nor an array. It is refused just like text that is not
    // JSON at all.
    incoming.pin = QByteArray("\"just a string\"");
    incoming.title = QStringLiteral("lost");
    EXPECT_THROW(store->upsertFavorite(incoming), FavoritePin::ParseError);
    // The whole record is compared: the new title must not have been saved ahead of the failure on
    // the pin.
    EXPECT_EQ(store->fetchFavorite(record.favID), record);

    FavoriteRecord withoutPin = favorite();
    store->upsertFavorite(withoutPin);
    // The stored row has no pin to compare with, yet the incoming one is still parsed and refused.
    // This differs from the first insert of a row, which takes its pin unparsed.
    FavoriteRecord brokenPin = withoutPin;
    brokenPin.pin = QByteArray("{");
    EXPECT_THROW(store->upsertFavorite(brokenPin), FavoritePin::ParseError);
    EXPECT_EQ(store->fetchFavorite(withoutPin.favID), withoutPin);
}

TEST_F(ChatStoreFavoritesTest, DeletionQueuesOnlyTheCopyItsPinNames)
{
    FavoriteRecord named = favorite();
    named.pin = kPin;
    named.blobID = BlobID::random(); // the source attachment's blob is never queued
    FavoriteRecord numeric = favorite();
    // A blobId that is a number, and below one that is not hex, name no usable blob. Deleting
    // these favorites must still succeed and queue nothing.
    numeric.pin = QByteArray(R"({"blobId":12})");
    FavoriteRecord badHex = favorite();
    badHex.pin = QByteArray(R"({"blobId":"xyz"})");
    for (const auto& record : {named, numeric, badHex})
        store->upsertFavorite(record);

    for (const auto& record : {named, numeric, badHex})
        store->deleteFavorite(record.favID);
    store->deleteFavorite(named.favID); // already gone: nothing more queued, no error

    // The queue entry pairs the favorite with the blob read from its pin. The random blobID set on
    // the record must not appear.
    const ChatStore::FavoriteBlobDeletion expected{named.favID, BlobID::fromHex(kBlobHex)};
    EXPECT_EQ(store->pendingFavoriteBlobDeletions(), std::vector{expected});
    for (const auto& record : {named, numeric, badHex})
        EXPECT_FALSE(store->fetchFavorite(record.favID).has_value());

    store->removeFavoriteBlobDeletion(expected.favID, expected.blobID);
    // Removing an entry that is already gone is allowed, so a caller may repeat the removal.
    store->removeFavoriteBlobDeletion(expected.favID, expected.blobID);
    EXPECT_TRUE(store->pendingFavoriteBlobDeletions().empty());
}

TEST_F(ChatStoreFavoritesTest, LocalPathIsRecordedOnlyUnderTheExactPin)
{
    FavoriteRecord record = favorite();
    record.pin = kPin;
    store->upsertFavorite(record);

    QByteArray oneByteOff = kPin;
    // The second byte from the end is the 1 in "chunks":1, just before the closing brace. The pin
    // still names the same blob and differs in one digit.
    oneByteOff[oneByteOff.size() - 2] = '2';
    EXPECT_FALSE(store->setFavoriteLocalPath(record.favID, QStringLiteral("x"), oneByteOff));
    // The comparison here is by bytes, stricter than in an upsert: kPinReordered passes as the
    // same copy there but is refused here. The false result tells the caller that no path was
    // recorded.
    EXPECT_FALSE(store->setFavoriteLocalPath(record.favID, QStringLiteral("x"), kPinReordered));
    EXPECT_FALSE(store->setFavoriteLocalPath(SyncItemID::random(), QStringLiteral("x"), kPin));
    EXPECT_FALSE(store->fetchFavorite(record.favID)->localPath.has_value());

    EXPECT_TRUE(store->setFavoriteLocalPath(record.favID, QStringLiteral("x"), kPin));
    EXPECT_EQ(store->fetchFavorite(record.favID)->localPath, QStringLiteral("x"));
}

TEST_F(ChatStoreFavoritesTest, TagsAreJoinedAsGivenAndMoveUpdatedAt)
{
    FavoriteRecord record = favorite(1000);
    store->upsertFavorite(record);
    // The record starts with updatedAt 1000, far in the past, so falling between before and after
    // proves that setting the tags stamped the current time.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();

    store->setFavoriteTags(record.favID, {QStringLiteral("a"), QStringLiteral("b c")});
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    auto saved = store->fetchFavorite(record.favID);
    EXPECT_EQ(saved->tags, QStringLiteral("a,b c"));
    // In milliseconds: a time cut to whole seconds would fall before `before`.
    EXPECT_GE(saved->updatedAt, before);
    EXPECT_LE(saved->updatedAt, after);

    // Clearing the tags stores an empty text, so a favorite whose tags were removed stays distinct
    // from one that never had any.
    store->setFavoriteTags(record.favID, {});
    saved = store->fetchFavorite(record.favID);
    ASSERT_TRUE(saved->tags.has_value()); // the empty text, not NULL
    EXPECT_TRUE(saved->tags->isEmpty());

    store->setFavoriteTags(SyncItemID::random(), {QStringLiteral("z")}); // no row: no error
}

TEST_F(ChatStoreFavoritesTest, FetchFiltersByKindNewestFirstWithinLimit)
{
    const FavoriteRecord oldImage = favorite(1, FavoriteKind::image);
    const FavoriteRecord midImage = favorite(2, FavoriteKind::image);
    const FavoriteRecord newImage = favorite(3, FavoriteKind::image);
    const FavoriteRecord newest = favorite(4, FavoriteKind::file);
    for (const auto& record : {oldImage, midImage, newImage, newest})
        store->upsertFavorite(record);
    // The newest favorite is a file. Had the limit been applied before the kind, the two newest
    // rows would leave newImage alone, so the filter must come first. The extra parentheses keep
    // the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(store->fetchFavorites(FavoriteKind::image, 2), (std::vector{newImage, midImage}));
    EXPECT_EQ(store->fetchFavorites(std::nullopt, 10), (std::vector{newest, newImage, midImage, oldImage}));
    // A negative limit lists nothing (SQLite would read it as no limit).
    EXPECT_TRUE(store->fetchFavorites(std::nullopt, -1).empty());
    EXPECT_TRUE(store->fetchFavorites(FavoriteKind::image, -1).empty());
}

TEST_F(ChatStoreFavoritesTest, RowWithUnknownKindTextFailsTheRead)
{
    const FavoriteRecord record = favorite();
    store->upsertFavorite(record);
    // Written past the store, since a FavoriteKind could not hold this spelling. The read throws
    // and does not fall back to some default kind.
    rawConnection()->execute("UPDATE favorite SET kind = 'Text' WHERE favID = ?", record.favID);
    EXPECT_THROW(store->fetchFavorite(record.favID), DatabaseError);
}

TEST_F(ChatStoreFavoritesTest, SearchFindsSubstringsWithWildcardsAndQuotesTakenLiterally)
{
    // Stores a favorite and returns its identifier for the expected lists. The first argument is
    // its creation time, which sets the order of the results.
    auto make = [&](qint64 at, const char* title, const char* body) {
        FavoriteRecord record = favorite(at);
        record.title = QString::fromUtf8(title);
        record.body = QString::fromUtf8(body);
        store->upsertFavorite(record);
        return record.favID;
    };
    const auto percent = make(1, "50a% off", "");
    const auto plainA = make(2, "a b c", "abc");
    const auto capitals = make(3, "", "XYZ AB");
    const auto chinese = make(4, "会议", "今天下午三点在会议室开会");
    const auto quoted = make(5, "", R"(he said "hi" there)");
    const auto comma = make(6, "", "Hello, world");
    const auto hyphen = make(7, "B-50 e-mail", "C++ !!!");

    struct Case {
        const char* query;
        std::vector<SyncItemID> expected;
    };
    // Expected lists are newest first: "ab" gives capitals, created at 3, before plainA, created
    // at 2. "a%" finds percent alone, where a wildcard would match each text with an a in it.
    // "hello world" finds nothing, because the comma in the stored text is not skipped.
    const Case cases[] = {
        {"a%", {percent}},
        {"ab", {capitals, plainA}},           // LIKE ignores ASCII case
        {"下午三点", {chinese}},               // trigram index
        {"会议", {chinese}},                   // two characters: LIKE over title and body
        {"!!!", {hyphen}},                    // punctuation is searched as typed
        {"ab!", {}},
        {"B-50", {hyphen}},
        {"e-mail", {hyphen}},
        {"C++", {hyphen}},
        {R"(said")", {}},                      // a stray quote is text, no syntax error
        {R"(said "hi)", {quoted}},
        {"hello, world", {comma}},
        {"hello world", {}},
        {"xyz ab", {capitals}},
        {"abc*", {}},                         // the star is text, not a prefix
    };
    for (const Case& c : cases) {
        std::vector<SyncItemID> found;
        for (const auto& record : store->searchFavorites(QString::fromUtf8(c.query), 10))
            found.push_back(record.favID);
        // Comparing whole vectors checks the order as well as the set of matches.
        EXPECT_EQ(found, c.expected) << c.query;
    }
    // "ab" has two matches, so this shows that the limit holds for searches too. A negative limit
    // lists nothing, as in fetchFavorites.
    EXPECT_EQ(store->searchFavorites(QStringLiteral("ab"), 1).size(), 1u);
    EXPECT_TRUE(store->searchFavorites(QStringLiteral("ab"), -1).empty());

    store->close();
    // A blank query is answered before the store checks that it is open, so it gives an empty list
    // even after close(). A query with content throws.
    EXPECT_TRUE(store->searchFavorites(QStringLiteral("  \n"), 10).empty());
    EXPECT_THROW(store->searchFavorites(QStringLiteral("ab"), 10), StoreError);
}

TEST_F(ChatStoreFavoritesTest, ObservationDeliversTheListAfterEachCommittedChange)
{
    auto observation = store->observeFavorites();
    // The first next() delivers the list as it stands, here empty, without waiting for a change.
    EXPECT_EQ(runTask(observation->next()), std::vector<FavoriteRecord>{});

    const FavoriteRecord older = favorite(1);
    const FavoriteRecord newer = favorite(2);
    store->upsertFavorite(older);
    EXPECT_EQ(runTask(observation->next()), std::vector{older});
    store->upsertFavorite(newer);
    EXPECT_EQ(runTask(observation->next()), (std::vector{newer, older}));
    store->deleteFavorite(older.favID);
    EXPECT_EQ(runTask(observation->next()), std::vector{newer});

    // A failed write commits nothing and announces nothing.
    FavoriteRecord badIncoming = newer;
    badIncoming.pin = QByteArray("y");
    EXPECT_THROW(store->upsertFavorite(badIncoming), FavoritePin::ParseError);
    // This later write makes the failed one visible: if the failure had announced a list, the
    // next() below would return that one, without the tag.
    store->setFavoriteTags(newer.favID, {QStringLiteral("t")});
    const auto next = runTask(observation->next());
    ASSERT_TRUE(next && next->size() == 1);
    EXPECT_EQ(next->front().tags, QStringLiteral("t"));

    store->close();
    // A closed store refuses a new observation at once, not at its first next().
    EXPECT_THROW(store->observeFavorites(), StoreError);
}

// Each list after a change holds the favorites exactly as stored, while a favorite the change did
// not touch comes again as the copy before, sharing its strings: the main thread compares every
// list with the last one, and a body read afresh made that a pass over every character.
TEST_F(ChatStoreFavoritesTest, ObservationKeepsTheCopyOfAFavoriteThatDidNotChange)
{
    FavoriteRecord untouched = favorite(1000);
    untouched.title = QStringLiteral("长文");
    // A long body, so that sharing it instead of reading it again makes a real difference.
    untouched.body = QString(5000, u'文');
    FavoriteRecord changed = favorite(2000);
    changed.title = QStringLiteral("清单");
    changed.body = QStringLiteral("牛奶");
    changed.pin = kPin;
    store->upsertFavorite(untouched);
    store->upsertFavorite(changed);
    auto observation = store->observeFavorites();
    // The baseline for the first case. Both rows are stored before the observation starts, so this
    // list already holds them.
    std::optional<std::vector<FavoriteRecord>> last = runTask(observation->next());
    ASSERT_TRUE(last && last->size() == 2);

    // Turns an edit into a change to run later: fetch the row as it is then, edit it, save it.
    // edit is captured by copy because the parameter is gone once saved returns, while changed
    // outlives the loop.
    const auto saved = [&](auto edit) {
        return [&, edit] {
            FavoriteRecord record = *store->fetchFavorite(changed.favID);
            edit(record);
            store->upsertFavorite(record);
        };
    };
    // The cases run in order and build on each other. The upserts keep kPin's bytes, which the
    // local path case needs for its exact match, and the deletion comes last because earlier cases
    // need the row. The second body has two characters like the first, so a comparison of lengths
    // would miss it.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"title", saved([](FavoriteRecord& r) { r.title = QStringLiteral("清单二"); })},
        {"body of the same length", saved([](FavoriteRecord& r) { r.body = QStringLiteral("面包"); })},
        {"size", saved([](FavoriteRecord& r) { r.sizeBytes = 12; })},
        {"updated at", saved([](FavoriteRecord& r) { r.updatedAt += 1; })},
        {"local path", [&] { ASSERT_TRUE(store->setFavoriteLocalPath(changed.favID, QStringLiteral("ab/c.png"), kPin)); }},
        {"tags", [&] { store->setFavoriteTags(changed.favID, {QStringLiteral("t")}); }},
        {"added", [&] { store->upsertFavorite(favorite(3000)); }},
        {"deleted", [&] { store->deleteFavorite(changed.favID); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const std::optional<std::vector<FavoriteRecord>> next = runTask(observation->next());
        ASSERT_TRUE(next);
        // The delivered list must equal a fresh read, so a reused copy may not hide a change. At
        // most three rows exist, well within the limit of 100.
        EXPECT_EQ(*next, store->fetchFavorites(std::nullopt, 100));
        // Found by identifier, since its position moves: the favorite created at 3000 goes in
        // front and pushes this one from index 1 to 2.
        const auto before = std::find_if(last->begin(), last->end(), [&](const auto& r) { return r.favID == untouched.favID; });
        const auto now = std::find_if(next->begin(), next->end(), [&](const auto& r) { return r.favID == untouched.favID; });
        ASSERT_TRUE(before != last->end() && now != next->end());
        // These compare addresses, not text. Equal pointers mean both lists share one string
        // buffer, while a body read again would have its own. last is still alive here, so its
        // buffer cannot have been freed and reused at the same address.
        EXPECT_EQ(now->body->constData(), before->body->constData());
        EXPECT_EQ(now->title->constData(), before->title->constData());
        // Moves the baseline forward, so each case is compared with the list just before it and
        // sharing has to last through the whole chain.
        last = next;
    }
}
