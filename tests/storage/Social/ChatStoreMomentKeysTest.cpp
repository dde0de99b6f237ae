// Epoch keys of every author and the grants of own keys to friends.
#include "tests/storage/Social/MomentsFixture.h"

#include <gtest/gtest.h>

using namespace tessarin;

namespace {

class ChatStoreMomentKeysTest : public tessarin::test::MomentsFixture {
protected:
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
    for (const auto& k : {two, five, one})
        store->saveMomentEpochKey(k);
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
    store->insertMomentEpochKeyIfAbsent(key(friendA, 2, 'b'));
    EXPECT_EQ(store->fetchMomentEpochKey(friendA, 2), key(friendA, 2, 'a'));
    store->saveMomentEpochKey(key(friendA, 2, 'c'));
    EXPECT_EQ(store->fetchMomentEpochKey(friendA, 2), key(friendA, 2, 'c'));
    store->insertMomentEpochKeyIfAbsent(key(friendA, 3, 'd'));
    EXPECT_EQ(store->fetchMomentEpochKey(friendA, 3), key(friendA, 3, 'd'));
}

TEST_F(ChatStoreMomentKeysTest, KeysOfTheWrongLengthAreNeverStored)
{
    for (int length : {31, 33}) {
        EXPECT_THROW(store->saveMomentEpochKey(key(friendA, length, 'x', 10, length)), DatabaseError) << length;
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
    EXPECT_EQ(rawConnection()->fetchValue<qint64>("SELECT COUNT(*) FROM momentKeyGrant"), 2);
    EXPECT_TRUE(store->hasMomentKeyGrant(me, 4, recipient));
    EXPECT_FALSE(store->hasMomentKeyGrant(me, 5, recipient));

    deleteContact(recipient);
    EXPECT_FALSE(store->hasMomentKeyGrant(me, 4, recipient));
    EXPECT_TRUE(store->hasMomentKeyGrant(me, 4, bystander));

    EXPECT_THROW(store->recordMomentKeyGrant(me, 4, UserID::random()), DatabaseError); // not a contact
}
