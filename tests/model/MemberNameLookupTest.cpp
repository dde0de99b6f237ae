#include "Tessarin/Model/MemberNameLookup.h"

#include "TessarinCore/Connection/Wakeup.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessarin::test {
namespace {

// A directory whose answers wait until the test lets them through.
struct HeldDirectory {
    QHash<UserID, QString> names;
    QList<UserID> asked;
    int inFlight = 0;
    int mostInFlight = 0;
    Wakeup release;
    QList<QHash<UserID, QString>> handedOver;

    MemberNameLookup makeLookup()
    {
        return MemberNameLookup(
            [this](UserID user) -> QCoro::Task<QString> {
                asked.push_back(user);
                mostInFlight = std::max(mostInFlight, ++inFlight);
                co_await release.wait();
                --inFlight;
                if (!names.contains(user))
                    throw std::runtime_error("unknown user");
                co_return names.value(user);
            },
            [this](QHash<UserID, QString> found) { handedOver.push_back(std::move(found)); });
    }
    // Lets one waiting answer through and waits until the next lookup starts or the run ends.
    bool answerOne(const MemberNameLookup& lookup)
    {
        const int before = int(asked.size());
        release.wakeAll();
        return waitUntil([&] { return int(asked.size()) > before || !lookup.isRunning(); });
    }
    bool answerAll(const MemberNameLookup& lookup)
    {
        while (lookup.isRunning())
            if (!answerOne(lookup))
                return false;
        return true;
    }
};

QList<UserID> users(int count)
{
    QList<UserID> result;
    for (int i = 0; i < count; ++i)
        result.push_back(UserID::random());
    return result;
}

TEST(MemberNameLookupTest, AsksOneAtATimeOnceEachAndHandsOverWhatWasFound)
{
    HeldDirectory directory;
    const QList<UserID> members = users(3);
    directory.names.insert(members[0], QStringLiteral("carol"));
    directory.names.insert(members[2], QStringLiteral("dave"));
    MemberNameLookup lookup = directory.makeLookup();

    lookup.request(members);
    lookup.request(members); // asked again while running: nothing new
    ASSERT_TRUE(directory.answerAll(lookup));

    EXPECT_EQ(directory.asked, members);
    EXPECT_EQ(directory.mostInFlight, 1);
    ASSERT_EQ(directory.handedOver.size(), 1);
    EXPECT_EQ(directory.handedOver[0].value(members[0]), QStringLiteral("carol"));
    EXPECT_EQ(directory.handedOver[0].value(members[2]), QStringLiteral("dave"));
    EXPECT_FALSE(directory.handedOver[0].contains(members[1]));

    // Found names are not asked for again; the failed one is.
    lookup.request(members);
    ASSERT_TRUE(directory.answerAll(lookup));
    EXPECT_EQ(directory.asked, members + QList<UserID>{members[1]});
}

TEST(MemberNameLookupTest, ABigGroupIsAskedForInBoundedSteps)
{
    HeldDirectory directory;
    const QList<UserID> members = users(MemberNameLookup::maximumWaiting + 10);
    for (const UserID& user : members)
        directory.names.insert(user, user.shortHex().toUpper());
    MemberNameLookup lookup = directory.makeLookup();

    lookup.request(members);
    ASSERT_TRUE(directory.answerAll(lookup));
    EXPECT_EQ(directory.asked, members.first(MemberNameLookup::maximumWaiting));
    // Handed over a mosaic's worth at a time, so the first tiles do not wait for the whole group.
    ASSERT_FALSE(directory.handedOver.isEmpty());
    EXPECT_EQ(directory.handedOver[0].size(), MemberNameLookup::lookupsPerHandover);

    lookup.request(members); // the rest, on a later request
    ASSERT_TRUE(directory.answerAll(lookup));
    EXPECT_EQ(directory.asked, members);
}

TEST(MemberNameLookupTest, AResetDropsTheAnswerInFlightAndForgetsWhoWasAsked)
{
    HeldDirectory directory;
    const QList<UserID> members = users(2);
    directory.names.insert(members[0], QStringLiteral("carol"));
    directory.names.insert(members[1], QStringLiteral("dave"));
    MemberNameLookup lookup = directory.makeLookup();

    lookup.request(members);
    ASSERT_EQ(directory.asked.size(), 1);
    lookup.reset(); // signed out while the first answer is on its way
    EXPECT_FALSE(lookup.isRunning());
    directory.release.wakeAll();
    ASSERT_TRUE(waitUntil([&] { return directory.inFlight == 0; }));
    EXPECT_TRUE(directory.handedOver.isEmpty());
    EXPECT_EQ(directory.asked.size(), 1);

    lookup.request(members);
    ASSERT_TRUE(directory.answerAll(lookup));
    EXPECT_EQ(directory.asked, QList<UserID>{members[0]} + members);
    ASSERT_EQ(directory.handedOver.size(), 1);
    EXPECT_EQ(directory.handedOver[0].size(), 2);
}

} // namespace
} // namespace tessarin::test
