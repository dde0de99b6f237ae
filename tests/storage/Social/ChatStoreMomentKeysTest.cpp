// Epoch keys of every author and the grants of own keys to friends.
#include "tests/storage/Social/MomentsFixture.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <functional>

using namespace tessarin;

namespace {

// Stores epoch keys and grants, then reads them back one by one, as a page and through the
// generation counter. A key is found by owner and epoch together, and tests tell keys apart by the
// byte they are filled with.
class ChatStoreMomentKeysTest : public tessarin::test::MomentsFixture {
protected:
    // The fill byte makes two keys for the same owner and epoch distinguishable. The length is a
    // parameter so that a test can build keys the database refuses.
    static MomentEpochKeyRecord key(const UserID& owner, qint64 epoch, char fill = 'k', qint64 validFrom = 10,
                                    int length = 32)
    {
        return {owner, epoch, QByteArray(length, fill), validFrom, 20};
    }
};

} // namespace

TEST_F(ChatStoreMomentKeysTest, CurrentKeyIsTheHighestEpochWhateverItsTimes)
{
    const auto one = key(friendA, 1, 'a', 100);
    const auto two = key(friendA, 2, 'b', 200);
    const auto five = key(friendA, 5, 'c', 99'999'999'999'999); // valid only in the future
    // Saved as 2, 5, 1, so neither the order of insertion nor the latest write explains why 5 is
    // current and the list reads 5, 2, 1.
    for (const auto& k : {two, five, one})
        store->saveMomentEpochKey(k);
    // Shares epoch 2 with a key of friendA, so a lookup that ignored the owner would return the
    // wrong one.
    const auto othersTwo = key(friendB, 2, 'z');
    store->saveMomentEpochKey(othersTwo);

    EXPECT_EQ(store->fetchCurrentMomentEpochKey(friendA), five);
    EXPECT_EQ(store->fetchMomentEpochKeys(friendA), (std::vector{five, two, one}));
    EXPECT_EQ(store->fetchMomentEpochKey(friendA, 2), two);
    EXPECT_EQ(store->fetchMomentEpochKey(friendB, 2), othersTwo);
    EXPECT_FALSE(store->fetchMomentEpochKey(friendA, 3).has_value());
    EXPECT_FALSE(store->fetchCurrentMomentEpochKey(me).has_value());
    EXPECT_TRUE(store->fetchMomentEpochKeys(me).empty());
}

TEST_F(ChatStoreMomentKeysTest, SaveReplacesWhileInsertIfAbsentNeverDoes)
{
    store->saveMomentEpochKey(key(friendA, 2, 'a'));
    // The key with fill b is dropped without an error because epoch 2 is already held. The later
    // save with fill c does overwrite it.
    store->insertMomentEpochKeyIfAbsent(key(friendA, 2, 'b'));
    EXPECT_EQ(store->fetchMomentEpochKey(friendA, 2), key(friendA, 2, 'a'));
    store->saveMomentEpochKey(key(friendA, 2, 'c'));
    EXPECT_EQ(store->fetchMomentEpochKey(friendA, 2), key(friendA, 2, 'c'));
    store->insertMomentEpochKeyIfAbsent(key(friendA, 3, 'd'));
    EXPECT_EQ(store->fetchMomentEpochKey(friendA, 3), key(friendA, 3, 'd'));
}

TEST_F(ChatStoreMomentKeysTest, KeysOfTheWrongLengthAreNeverStored)
{
    // The length doubles as the epoch, so 31 and 33 use separate rows and neither attempt can
    // affect the other.
    for (int length : {31, 33}) {
        EXPECT_THROW(store->saveMomentEpochKey(key(friendA, length, 'x', 10, length)), DatabaseError) << length;
        // Unlike the save above, this call does not throw on a bad length, so the lookup that
        // follows is what shows that nothing was stored.
        store->insertMomentEpochKeyIfAbsent(key(friendA, length, 'x', 10, length));
        EXPECT_FALSE(store->fetchMomentEpochKey(friendA, length).has_value()) << length;
    }
}

TEST_F(ChatStoreMomentKeysTest, GrantsAccumulateOncePerTripleAndGoWithTheContact)
{
    const UserID recipient = contact();
    const UserID bystander = contact();
    store->recordMomentKeyGrant(me, 4, recipient);
    store->recordMomentKeyGrant(me, 4, recipient);
    store->recordMomentKeyGrant(me, 4, bystander);
    // Three calls leave two rows, since the repeated owner, epoch and recipient count once.
    EXPECT_EQ(rawConnection()->fetchValue<qint64>("SELECT COUNT(*) FROM momentKeyGrant"), 2);
    EXPECT_TRUE(store->hasMomentKeyGrant(me, 4, recipient));
    EXPECT_FALSE(store->hasMomentKeyGrant(me, 5, recipient));

    // Deleting the contact removes the grants made to them. The bystander's grant for the same
    // epoch has to survive.
    deleteContact(recipient);
    EXPECT_FALSE(store->hasMomentKeyGrant(me, 4, recipient));
    EXPECT_TRUE(store->hasMomentKeyGrant(me, 4, bystander));

    EXPECT_THROW(store->recordMomentKeyGrant(me, 4, UserID::random()), DatabaseError); // not a contact
}

TEST_F(ChatStoreMomentKeysTest, APageOfAuthorsReadsAsTheSingleLookupsDo)
{
    const UserID known = contact();
    const UserID keyOnly = UserID::random(); // a key held for someone not (or no longer) a contact
    const UserID stranger = UserID::random();
    for (const auto& k : {key(known, 1, 'a'), key(known, 2, 'b'), key(keyOnly, 1, 'c')})
        store->saveMomentEpochKey(k);

    using Pairs = std::vector<std::pair<UserID, qint64>>;
    // More authors and epochs than one statement reads.
    Pairs longPage{{known, 1}};
    // Adds 130 authors with two pairs each, 261 pairs together with the first. Epoch 7 is held and
    // epoch 8 is not, and every second author is a contact, so found and missing entries are mixed
    // throughout the page.
    for (int i = 0; i < 130; ++i) {
        const UserID author = i % 2 == 0 ? contact() : UserID::random();
        store->saveMomentEpochKey(key(author, 7, char('d' + i % 20)));
        longPage.push_back({author, 7});
        longPage.push_back({author, 8});
    }
    const struct {
        const char* name;
        Pairs asked;
    } cases[] = {
        {"none", {}},
        {"known author and epoch", {{known, 1}}},
        {"known author, epoch not held", {{known, 3}}},
        {"key without a contact", {{keyOnly, 1}}},
        {"unknown author", {{stranger, 1}}},
        {"repeats and two epochs of one author",
         {{known, 2}, {stranger, 1}, {known, 2}, {known, 1}, {keyOnly, 1}, {stranger, 1}, {known, 3}}},
        {"a page longer than one statement reads", longPage},
    };
    for (const auto& c : cases) {
        const MomentPageKeys page = store->fetchMomentPageKeys(c.asked);
        std::map<UserID, ContactRecord> contacts;
        std::map<std::pair<UserID, qint64>, MomentEpochKeyRecord> epochKeys;
        // Builds the expected maps from the single lookups. Repeated pairs collapse because
        // emplace leaves an existing entry alone, and whatever is not found gets no entry at all.
        for (const auto& [author, epoch] : c.asked) {
            if (auto found = store->fetchContact(author))
                contacts.emplace(author, *found);
            if (auto found = store->fetchMomentEpochKey(author, epoch))
                epochKeys.emplace(std::pair{author, epoch}, *found);
        }
        EXPECT_EQ(page.contacts, contacts) << c.name;
        EXPECT_EQ(page.epochKeys, epochKeys) << c.name;
    }
    // The table above compares with the single lookups; pin what they give for the repeats.
    const MomentPageKeys page = store->fetchMomentPageKeys(std::next(std::rbegin(cases))->asked);
    // Of the three authors asked about, just one is a contact. The three keys are epochs 1 and 2
    // of that contact and epoch 1 of the author without a contact; epoch 3 and the stranger's key
    // are not held.
    EXPECT_EQ(page.contacts.size(), 1u);
    EXPECT_TRUE(page.contacts.contains(known));
    EXPECT_EQ(page.epochKeys.size(), 3u);
    EXPECT_EQ(page.epochKeys.at({known, 2}), key(known, 2, 'b'));
    EXPECT_EQ(page.epochKeys.at({keyOnly, 1}), key(keyOnly, 1, 'c'));
}

// The feed's walk keeps the keys a page read ahead took while the generation stands: a write it
// does not move on would leave the walk checking posts with a key no longer held.
TEST_F(ChatStoreMomentKeysTest, EveryWriteOfAContactOrEpochKeyMovesTheGenerationOnAndPostsDoNot)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1700000000000);
    // Pins friendA again under a signing key made of 32 copies of the given character, while the
    // other key stays the same. Calling it with another letter is therefore a key change.
    auto pin = [&](const char* signingKey) {
        store->pinContactIdentity(friendA, QStringLiteral("a"), QByteArray(32, *signingKey), QByteArray(32, 'd'), 1, {},
                                  at);
    };
    pin("s");
    store->saveMomentEpochKey(key(friendA, 1, 'a'));
    QByteArray archive;
    // The archive is written while friendA is pinned, so the case that applies it later, after the
    // chat data is cleared, has a contact to bring back.
    store->writeArchiveBody(0, false, archive, [](qint64) {}, {});
    const struct {
        const char* name;
        std::function<void()> write;
        // The cases share one store and run in order, and some depend on earlier ones: marking
        // friendA verified names the signing key t, which the case before it has just pinned. Keep
        // this order when adding a case.
        bool moves;
    } cases[] = {
        {"a contact pinned", [&] { store->pinContactIdentity(friendB, QStringLiteral("b"), "s", "d", 1, {}, at); }, true},
        {"a contact's keys changed", [&] { pin("t"); }, true},
        {"a contact marked verified",
         [&] { store->markContactVerified(friendA, QByteArray(32, 't'), QByteArray(32, 'd'), at); },
         true},
        {"a contact's note", [&] { store->setContactNote(friendA, QStringLiteral("n")); }, true},
        {"an epoch key saved", [&] { store->saveMomentEpochKey(key(friendA, 1, 'b')); }, true},
        {"an epoch key inserted", [&] { store->insertMomentEpochKey(key(friendA, 2)); }, true},
        {"an epoch key inserted if absent", [&] { store->insertMomentEpochKeyIfAbsent(key(friendB, 1)); }, true},
        {"chat data cleared (contacts deleted)", [&] { store->clearChatData(); }, true},
        {"an archive applied (contacts back)", [&] { store->applyArchiveBody(archive, [](qint64) {}, {}); }, true},
        {"all content wiped (epoch keys deleted)",
         [&] {
             store->saveMomentEpochKey(key(friendA, 3));
             store->wipeAllContent();
         },
         true},
        {"the file opened again", [&] { store->open(test::kStoreKey); }, true},
        {"a page of posts stored", [&] { store->saveMomentPostPage({post(friendA, 5)}, {}); }, false},
        {"a key read", [&] { store->fetchMomentPageKeys({{friendA, 1}}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each case, so a move caused by an earlier write does not count for this
        // one.
        const MomentKeysGeneration before = store->momentKeysGeneration();
        c.write();
        EXPECT_EQ(store->momentKeysGeneration() != before, c.moves);
    }
    // A page's keys carry the generation they were read at.
    const MomentPageKeys read = store->fetchMomentPageKeys({{friendA, 1}});
    EXPECT_EQ(read.generation, store->momentKeysGeneration());
    // The page read before this write keeps its old generation. That mismatch is how a holder of
    // the page can tell that its keys may be out of date, while a new read carries the current
    // value.
    store->saveMomentEpochKey(key(friendA, 1, 'c'));
    EXPECT_NE(read.generation, store->momentKeysGeneration());
    EXPECT_EQ(store->fetchMomentPageKeys({{friendA, 1}}).generation, store->momentKeysGeneration());
}
