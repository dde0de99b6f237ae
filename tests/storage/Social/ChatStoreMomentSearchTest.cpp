// Post search: the text as typed, quotes, wildcards and operators taken literally; posts waiting
// for the full-text index are found as the indexed ones are.
#include "tests/storage/Social/MomentsFixture.h"

#include "TessarinStorage/ChatStore/MomentPostSearchIndex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tessarin;

namespace {

class ChatStoreMomentSearchTest : public tessarin::test::MomentsFixture {
protected:
    // What the store's indexer does once posts stop being written.
    void indexWaitingPosts() { store->waitForMomentPostIndexing(); }

    qint64 indexedPosts() const
    {
        return rawConnection()->fetchValue<qint64>("SELECT count(*) FROM momentPostFTS_docsize").value_or(-1);
    }

    // With every post indexed, the index agrees with the posts' texts.
    void expectIndexAgreesWithPosts()
    {
        indexWaitingPosts();
        EXPECT_NO_THROW(rawConnection()->execute("INSERT INTO momentPostFTS(momentPostFTS) VALUES ('integrity-check')"));
    }

    std::vector<PostID> found(const char* query, int limit = 10) const
    {
        std::vector<PostID> ids;
        for (const auto& p : store->searchMomentPosts(QString::fromUtf8(query), limit))
            ids.push_back(p.postID);
        return ids;
    }

    MomentPostRecord edited(MomentPostRecord post, const char* text)
    {
        post.text = QString::fromUtf8(text);
        store->saveMomentPost(post);
        return post;
    }
};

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
    // Posts stored one by one wait for the index; the same searches find the same posts once
    // they are indexed.
    EXPECT_EQ(indexedPosts(), 0);
    for (const char* state : {"waiting", "indexed"}) {
        for (const Case& c : cases)
            EXPECT_EQ(found(c.query), c.expected) << c.query << ", posts " << state;
        indexWaitingPosts();
    }
    EXPECT_EQ(indexedPosts(), 9);
}

TEST_F(ChatStoreMomentSearchTest, AWaitingPostMatchesExactlyAsTheTrigramIndexMatchesIt)
{
    // Case folding, accents, scripts and symbols are the tokenizer's: the waiting posts are
    // read with the index's own tokenizer, so each query finds the same posts before and after.
    const char* texts[] = {"Ärger ÜBER die Straße", "ΣΊΣΥΦΟΣ και σίσυφος", "café CAFÉ cafe", "emoji 🙂🙂🙂 end",
                           "tab\there", "ＦＵＬＬ width", "İstanbul ıi", "aaaa", "ﬁnal ligature"};
    const char* queries[] = {"ärger", "ÄRGER", "über", "strasse", "straße", "σίσυφος", "ΣΊΣΥΦΟΣ", "CAFÉ", "cafe",
                             "afé", "🙂🙂🙂", "y 🙂", "\th", "ｆｕｌｌ", "full", "istanbul", "İst", "aaa", "aaaaa",
                             "final", "ﬁna", "r die"};
    for (int i = 0; i < int(std::size(texts)); ++i)
        post(friendA, i + 1, true, QString::fromUtf8(texts[i]));
    std::vector<std::vector<PostID>> waiting;
    for (const char* query : queries)
        waiting.push_back(found(query));
    indexWaitingPosts();
    for (std::size_t q = 0; q < std::size(queries); ++q)
        EXPECT_EQ(found(queries[q]), waiting[q]) << queries[q];
    // Not all empty: the folding cases do find posts.
    EXPECT_EQ(found("ÄRGER").size(), 1u);
    EXPECT_EQ(found("aaa").size(), 1u);
    EXPECT_TRUE(found("aaaaa").empty());
}

TEST_F(ChatStoreMomentSearchTest, WaitingAndIndexedPostsAreFoundAsTheyChangeAndLeave)
{
    const auto keptIndexed = post(friendA, 1, true, QStringLiteral("indexed first text"));
    const auto goneIndexed = post(friendA, 2, true, QStringLiteral("indexed second text"));
    indexWaitingPosts();
    const auto keptWaiting = post(friendA, 3, true, QStringLiteral("waiting first text"));
    const auto goneWaiting = post(friendA, 4, true, QStringLiteral("waiting second text"));
    ASSERT_EQ(indexedPosts(), 2);

    edited(keptIndexed, "now red apples");
    edited(keptWaiting, "now green apples");
    store->removeMomentPost(goneIndexed.postID);
    store->removeMomentPost(goneWaiting.postID);

    for (const char* state : {"one of each waiting", "all indexed"}) {
        SCOPED_TRACE(state);
        EXPECT_TRUE(found("first text").empty());
        EXPECT_TRUE(found("second").empty());
        EXPECT_EQ(found("apples"), (std::vector{keptWaiting.postID, keptIndexed.postID}));
        EXPECT_EQ(found("green"), std::vector{keptWaiting.postID});
        EXPECT_EQ(found("red app"), std::vector{keptIndexed.postID});
        indexWaitingPosts();
    }
    expectIndexAgreesWithPosts();
}

TEST_F(ChatStoreMomentSearchTest, StoredPagesLeaveTheirPostsToTheIndexerUnlessTooManyWait)
{
    std::vector<MomentPostRecord> posts;
    for (int i = 0; i < momentPostSearchIndex::kMostPostsWaiting + 20; ++i)
        posts.push_back({PostID::random(), friendA, 1, 100'000 - i, QStringLiteral("page post %1 text").arg(i),
                         std::nullopt, true, 1});
    const auto page = [&](std::size_t first) {
        return std::vector<MomentPostRecord>(posts.begin() + qsizetype(first),
                                             posts.begin() + qsizetype(std::min(first + 20, posts.size())));
    };
    // A walk stores its pages without indexing them, until the page that makes too many wait.
    for (std::size_t stored = 0; stored < posts.size(); stored += 20) {
        store->saveMomentPostPage(page(stored), {});
        const qint64 waiting = qint64(std::min(stored + 20, posts.size())) - indexedPosts();
        ASSERT_LT(waiting, momentPostSearchIndex::kMostPostsWaiting) << "after " << stored + 20 << " posts";
    }
    EXPECT_EQ(found("post 7 text"), std::vector{posts[7].postID});
    EXPECT_EQ(found("post 2060 text"), std::vector{posts[2060].postID});
    indexWaitingPosts();
    EXPECT_EQ(indexedPosts(), qint64(posts.size()));

    // Emptied, the table hands out its rowids again from the start: new pages wait all the same,
    // and the indexer takes them up by itself once no more come.
    rawConnection()->execute("DELETE FROM momentPost");
    EXPECT_EQ(indexedPosts(), 0);
    store->saveMomentPostPage(page(0), {});
    EXPECT_EQ(found("post 3 text"), std::vector{posts[3].postID});
    EXPECT_TRUE(found("post 30 text").empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (indexedPosts() < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(indexedPosts(), 20);
    expectIndexAgreesWithPosts();
    EXPECT_EQ(found("post 3 text"), std::vector{posts[3].postID});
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
