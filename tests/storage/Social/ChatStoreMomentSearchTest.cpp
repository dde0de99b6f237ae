// Post search: the text as typed, quotes, wildcards and operators taken literally.
#include "tests/storage/Social/MomentsFixture.h"

#include <gtest/gtest.h>

using namespace tessarin;

namespace {

class ChatStoreMomentSearchTest : public tessarin::test::MomentsFixture {};

} // namespace

TEST_F(ChatStoreMomentSearchTest, FindsTextLiterallyThroughLikeOrTheTrigramIndex)
{
    const auto percent = post(friendA, 1, true, QStringLiteral("100% sure"));
    const auto underscore = post(friendA, 2, true, QStringLiteral("snake_case"));
    const auto backslash = post(friendA, 3, true, QStringLiteral("C:\\dir"));
    const auto chinese = post(friendA, 4, true, QStringLiteral("周末一起去爬山吧"));
    const auto quoted = post(friendA, 5, true, QStringLiteral("she wrote ab\"c here"));
    const auto operators = post(friendA, 6, false, QStringLiteral("this or NOT that: col:x*"));
    const auto capitals = post(friendA, 7, true, QStringLiteral("ZZ top"));
    post(friendA, 8, true, std::nullopt);
    const auto plain = post(friendA, 9, true, QStringLiteral("plain words 100 percent"));

    struct Case {
        const char* query;
        std::vector<PostID> expected;
    };
    const Case cases[] = {
        {"%", {percent.postID}},
        {"_", {underscore.postID}},
        {"\\", {backslash.postID}},
        {" zz \n", {capitals.postID}},        // trimmed; LIKE ignores ASCII case
        {"爬山", {chinese.postID}},            // two characters: LIKE
        {"一起去", {chinese.postID}},          // three: the trigram index
        {"ab\"", {quoted.postID}},            // a quote is part of the phrase, no syntax error
        {"NOT that", {operators.postID}},     // operators are plain text
        {"or NOT", {operators.postID}},
        {"col:x*", {operators.postID}},       // column filter and prefix syntax are plain text
        {"100% s", {percent.postID}},
        {"words 100", {plain.postID}},
        {"wordsX", {}},
    };
    for (const Case& c : cases) {
        std::vector<PostID> found;
        for (const auto& p : store->searchMomentPosts(QString::fromUtf8(c.query), 10))
            found.push_back(p.postID);
        EXPECT_EQ(found, c.expected) << c.query;
    }
}

TEST_F(ChatStoreMomentSearchTest, ResultsComeNewestFirstTiesByLargerIDWithinLimit)
{
    const auto a = post(friendA, 50, true, QStringLiteral("same day text"));
    const auto b = post(friendB, 50, true, QStringLiteral("same day text"));
    const auto older = post(friendB, 10, true, QStringLiteral("same day text"));
    const auto& [first, second] = a.postID > b.postID ? std::pair{a, b} : std::pair{b, a};
    std::vector<PostID> found;
    for (const auto& p : store->searchMomentPosts(QStringLiteral("day"), 10))
        found.push_back(p.postID);
    EXPECT_EQ(found, (std::vector{first.postID, second.postID, older.postID}));
    EXPECT_EQ(store->searchMomentPosts(QStringLiteral("day"), 2).size(), 2u);
    // A negative limit lists nothing (SQLite would read it as no limit).
    EXPECT_TRUE(store->searchMomentPosts(QStringLiteral("day"), -1).empty());
    EXPECT_EQ(store->searchMomentPosts(QStringLiteral("da"), 1).size(), 1u);
}

TEST_F(ChatStoreMomentSearchTest, BlankQueriesNeverTouchTheStore)
{
    store->close();
    EXPECT_TRUE(store->searchMomentPosts(QStringLiteral(" \n\t "), 10).empty());
    EXPECT_THROW(store->searchMomentPosts(QStringLiteral("abc"), 10), StoreError);
    EXPECT_THROW(store->searchMomentPosts(QStringLiteral("a"), 10), StoreError);
}
