// One- and two-character message searches through their index of characters and pairs: always
// the rows and the order of the plain LIKE statement over the table.
#include "tests/storage/StoreFixture.h"

#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "TessarinStorage/ChatStore/ShortTextIndex.h"
#include "TessarinStorage/ChatStore/ShortTextIndexer.h"
#include "TessarinStorage/ChatStore/TextSearch.h"
#include "TessarinStorage/Database/DatabasePool.h"
#include "TessarinStorage/Database/Migrator.h"
#include "tests/support/RunTask.h"

#include <QFile>

#include <limits>

namespace tessarin::test {
namespace {

// Bodies of every kind a short text meets: CJK, digits, ASCII and non-ASCII case, surrogate
// pairs, emoji sequences, combining marks, LIKE's wildcards and escape, quotes, repeats.
const char* const kBodies[] = {
    "消息 12345", "天气很好", "今天天气", "B-50 已到", "b-50", "HELLO World", "hello", "Ab", "aBc", "ÀB àb", "ß",
    "9", "99", "a9b", "😀 smile", "👍🏽 好", "👍 only", "👨‍👩‍👧 家", "e\u0301 accent", "é precomposed",
    "e\u0301 \u0301\u0301 apart", "100% sure", "x_y", "back\\slash", "say \"hi\"", "aba", "哈哈哈", "天 气",
};

// One or two characters as the user sees them; some are several code points.
const char* const kQueries[] = {
    "9", "99", "天气", "天", "气", "b-", "B-", "-5", "he", "HE", "ab", "Ab", "ÀB", "àb", "À", "ß", "😀", "👍🏽", "👍",
    "🏽", "👨‍👩‍👧", "👨‍👩", "\u200d", "e\u0301", "é", "\u0301", "e\u0301\u0301", "%", "_", "\\", "\"", "\"h",
    "哈哈", "a", "z", "无",
};

class ShortSearchTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        conv = conversation();
    }

    MessageRecord stored(qint64 sentAt, const QString& body)
    {
        MessageRecord record = message(conv.convID, sentAt, body);
        EXPECT_TRUE(store->storeMessage(record, false, std::nullopt));
        return record;
    }

    static std::vector<MessageRecord> likeStatement(Connection& db, const QString& text, int limit)
    {
        return db.fetchAll("SELECT * FROM message\n"
                           "WHERE body LIKE ? ESCAPE '\\' AND recalled = 0\n"
                           "ORDER BY sentAt DESC\n"
                           "LIMIT ?",
                           &readRecord<MessageRecord>, textSearch::likeContainsPattern(text), limit);
    }

    // The index, with the rows it has not taken yet, answers every query with the statement's
    // rows in its order.
    static void expectIndexServesLikeTheStatement(Connection& db, std::initializer_list<int> limits)
    {
        for (const char* query : kQueries) {
            const QString text = QString::fromUtf8(query);
            ASSERT_TRUE(textSearch::usesLike(text)) << query;
            for (const int limit : limits) {
                const auto indexed = shortTextIndex::search(db, text, textSearch::likeContainsPattern(text), limit);
                ASSERT_TRUE(indexed.has_value()) << query;
                EXPECT_EQ(*indexed, likeStatement(db, text, limit)) << query << " limit " << limit;
            }
        }
    }

    // The store answers every query as the statement does, before and after its background
    // indexing has taken the messages stored last; then the index alone does too.
    void expectIndexAgreesWithTheStatement(std::initializer_list<int> limits = {100})
    {
        auto db = rawConnection();
        for (const char* query : kQueries) {
            const QString text = QString::fromUtf8(query);
            EXPECT_EQ(store->searchMessages(text, 100), likeStatement(*db, text, 100)) << query;
        }
        store->waitForShortTextIndexing();
        ASSERT_TRUE(shortTextIndex::isComplete(*db));
        expectIndexServesLikeTheStatement(*db, limits);
        for (const char* query : kQueries) {
            const QString text = QString::fromUtf8(query);
            for (const int limit : limits)
                EXPECT_EQ(store->searchMessages(text, limit), likeStatement(*db, text, limit))
                    << query << " limit " << limit;
        }
        db->execute("INSERT INTO messageShortText(messageShortText) VALUES ('integrity-check')");
    }

    // Rows stored straight into the table, as the store's own writes leave them: not indexed yet.
    void insertRows(Connection& db, std::vector<MessageRecord>& rows, qint64 firstSentAt, qint64 spacing)
    {
        for (const char* body : kBodies) {
            rows.push_back(message(conv.convID, firstSentAt, QString::fromUtf8(body)));
            insertRecord(db, rows.back());
            firstSentAt += spacing;
        }
    }

    static void indexNewerRows(Connection& db, int rows)
    {
        db.execute("BEGIN IMMEDIATE");
        shortTextIndex::indexNewerRows(db, rows);
        db.execute("COMMIT");
    }

    ConversationRecord conv;
};

TEST_F(ShortSearchTest, TheIndexFindsWhatTheStatementFindsInItsOrder)
{
    qint64 sentAt = 10'000;
    for (const char* body : kBodies)
        stored(sentAt += 3'000, QString::fromUtf8(body));
    // Times the index must clamp (a peer's clock): before 1970 and at the end of time.
    stored(-5, QStringLiteral("early 9 天气"));
    stored(std::numeric_limits<qint64>::max(), QStringLiteral("late 9 天气"));
    stored(std::numeric_limits<qint64>::max() - 1, QStringLiteral("later 9"));
    // Many hits within one step of the index's time key and over the next ones, so the limit
    // falls inside a step.
    for (int i = 0; i < 150; ++i)
        stored(1'000'000 + i * 37, QStringLiteral("%1 天 9").arg(i));
    stored(500, QStringLiteral("recalled 9 天气"));
    store->recallMessage(store->searchMessages(QStringLiteral("recalled"), 1).front().msgID);

    expectIndexAgreesWithTheStatement({1, 2, 3, 60, 100, 1000});
    EXPECT_TRUE(store->searchMessages(QStringLiteral("9"), 0).empty());
}

TEST_F(ShortSearchTest, TheIndexFollowsEditsRecallsDeletesAndMovedTimes)
{
    std::vector<MessageRecord> messages;
    qint64 sentAt = 10'000;
    for (const char* body : kBodies)
        messages.push_back(stored(sentAt += 5'000, QString::fromUtf8(body)));

    MessageRecord edited = messages[1];
    edited.body = QStringLiteral("天晴了 99");
    ASSERT_TRUE(store->storeMessage(edited, false, std::nullopt));
    MessageRecord emptied = messages[2];
    emptied.body = std::nullopt;
    ASSERT_TRUE(store->storeMessage(emptied, false, std::nullopt));
    store->recallMessage(messages[11].msgID); // "9"
    store->markMessageSent(messages[12].msgID, 5);
    store->deleteMessages({messages[3].msgID, messages[13].msgID});
    {
        auto db = rawConnection();
        // A message moved to another time, and one replaced by a statement that skips the
        // delete triggers: its old entry stays behind and must not be taken for the new row.
        db->execute("UPDATE message SET sentAt = 1 WHERE msgID = ?", messages[0].msgID);
        MessageRecord replaced = messages[4];
        replaced.body = QStringLiteral("天 B-");
        replaced.sentAt = 3;
        Statement replace = db->prepare(
            std::string(tessarin::detail::recordSql<MessageRecord>().insert).replace(0, 6, "INSERT OR REPLACE"));
        bindRecord(replace, replaced);
        replace.run();
    }
    expectIndexAgreesWithTheStatement({1, 100});

    store->clearConversation(conv.convID);
    for (const char* query : kQueries)
        EXPECT_TRUE(store->searchMessages(QString::fromUtf8(query), 100).empty()) << query;
    stored(1000, QStringLiteral("9 天气"));
    expectIndexAgreesWithTheStatement();
}

TEST_F(ShortSearchTest, AnOlderFileIsIndexedAfterTheUpgradeAndSearchesAgreeThroughout)
{
    store->close();
    QFile::remove(dbPath());
    const QByteArray convID(16, '\xc1');
    std::vector<MessageRecord> old;
    {
        auto db = rawConnection();
        ChatStore::migrator().migrate(*db, QStringLiteral("v23-message-search-index"));
        db->execute("INSERT INTO conversation (convID, kind, lastActivityAt) VALUES (?, 0, 0)", convID);
        conv.convID = ConversationID::fromBytes(convID);
        db->execute("BEGIN IMMEDIATE");
        // More rows than one batch of the background indexing, stored out of time order.
        for (int i = 0; i < 4'500; ++i) {
            const qint64 sentAt = 1'000'000 + qint64(i % 7) * 900'000 + i;
            old.push_back(message(conv.convID, sentAt, QString::fromUtf8(kBodies[i % std::size(kBodies)])));
            insertRecord(*db, old.back());
        }
        db->execute("COMMIT");
        ChatStore::migrator().migrate(*db);
        ASSERT_FALSE(shortTextIndex::isComplete(*db));
        EXPECT_FALSE(shortTextIndex::search(*db, QStringLiteral("9"), QStringLiteral("%9%"), 10));

        // Rows changed on both sides of the floor while it moves down.
        db->execute("UPDATE message SET body = '99 改' WHERE msgID = ?", old[10].msgID);
        db->execute("BEGIN IMMEDIATE");
        EXPECT_FALSE(shortTextIndex::indexOlderRows(*db, 1'000));
        db->execute("COMMIT");
        db->execute("UPDATE message SET body = '天 改' WHERE msgID = ?", old[4'400].msgID);
        db->execute("UPDATE message SET body = '9 改' WHERE msgID = ?", old[20].msgID);
        db->execute("UPDATE message SET recalled = 1, body = NULL WHERE msgID = ?", old[4'401].msgID);
        db->execute("DELETE FROM message WHERE msgID = ?", old[4'402].msgID);
    }
    store->open(kStoreKey);
    stored(1, QStringLiteral("新 9 天气"));
    // While the rest is indexed in the background the search scans: the same rows either way.
    {
        auto db = rawConnection();
        for (const char* query : {"9", "天气", "改"})
            EXPECT_EQ(store->searchMessages(QString::fromUtf8(query), 50),
                      likeStatement(*db, QString::fromUtf8(query), 50))
                << query;
    }
    store->waitForShortTextIndexing();
    EXPECT_TRUE(store->isShortTextSearchIndexed());
    expectIndexAgreesWithTheStatement({1, 100});

    // A store opened again has nothing left to index.
    store->close();
    store->open(kStoreKey);
    EXPECT_TRUE(store->isShortTextSearchIndexed());
    expectIndexAgreesWithTheStatement();
}

TEST_F(ShortSearchTest, MessagesNotIndexedYetAreFoundBesideTheIndexedOnesAsTheyChange)
{
    store->close();
    auto db = rawConnection();
    std::vector<MessageRecord> rows;
    // Rows of every body indexed and waiting, interleaved in time.
    insertRows(*db, rows, 10'000, 3'000);
    insertRows(*db, rows, 11'000, 3'000);
    expectIndexServesLikeTheStatement(*db, {1, 3, 100});
    indexNewerRows(*db, int(std::size(kBodies)));
    ASSERT_FALSE(shortTextIndex::isComplete(*db));
    insertRows(*db, rows, 12'000, 3'000);
    expectIndexServesLikeTheStatement(*db, {1, 2, 3, 60, 100});

    // Edits, recalls, deletions and moved times of indexed rows and of rows still waiting.
    const std::size_t waiting = 2 * std::size(kBodies) + 1;
    for (const std::size_t row : {std::size_t(1), waiting}) {
        db->execute("UPDATE message SET body = '天晴了 99' WHERE msgID = ?", rows[row].msgID);
        db->execute("UPDATE message SET recalled = 1, body = NULL WHERE msgID = ?", rows[row + 10].msgID);
        db->execute("UPDATE message SET sentAt = ? WHERE msgID = ?", 99'000 + qint64(row), rows[row + 11].msgID);
        db->execute("UPDATE message SET sentAt = ? WHERE msgID = ?", qint64(row), rows[row + 12].msgID);
        db->execute("DELETE FROM message WHERE msgID = ?", rows[row + 2].msgID);
    }
    expectIndexServesLikeTheStatement(*db, {1, 3, 100});
    indexNewerRows(*db, 5);
    for (const std::size_t row : {std::size_t(4), waiting + 4})
        db->execute("UPDATE message SET body = '9 改', sentAt = ? WHERE msgID = ?", 98'000 + qint64(row),
                    rows[row].msgID);
    expectIndexServesLikeTheStatement(*db, {1, 3, 100});

    while (!shortTextIndex::isComplete(*db))
        indexNewerRows(*db, 7);
    expectIndexServesLikeTheStatement(*db, {1, 100});
    // Deleting the newest row frees its rowid, below the ceiling: the next row stored takes it
    // and is indexed as it is stored.
    const qint64 newest = *db->fetchValue<qint64>("SELECT MAX(rowid) FROM message");
    db->execute("DELETE FROM message WHERE rowid = ?", newest);
    const MessageRecord reused = message(conv.convID, 97'000, QStringLiteral("9 天气 reused"));
    insertRecord(*db, reused);
    ASSERT_EQ(db->fetchValue<qint64>("SELECT rowid FROM message WHERE msgID = ?", reused.msgID), newest);
    EXPECT_TRUE(shortTextIndex::isComplete(*db));
    expectIndexServesLikeTheStatement(*db, {1, 100});
    db->execute("INSERT INTO messageShortText(messageShortText) VALUES ('integrity-check')");
}

TEST_F(ShortSearchTest, ASearchReadsTheIndexAndTheRowsNotIndexedInOneSnapshot)
{
    store->close();
    auto reader = rawConnection();
    auto writer = rawConnection();
    std::vector<MessageRecord> rows;
    insertRows(*writer, rows, 10'000, 3'000);
    reader->execute("BEGIN");
    const std::vector<MessageRecord> before = likeStatement(*reader, QStringLiteral("9"), 100);
    // Indexed, and one more stored, while the reader's transaction runs.
    indexNewerRows(*writer, 1'000);
    insertRecord(*writer, message(conv.convID, 90'000, QStringLiteral("9 later")));
    EXPECT_EQ(shortTextIndex::search(*reader, QStringLiteral("9"), QStringLiteral("%9%"), 100), before);
    expectIndexServesLikeTheStatement(*reader, {1, 100});
    reader->execute("COMMIT");
    expectIndexServesLikeTheStatement(*reader, {1, 100});
    EXPECT_EQ(shortTextIndex::search(*reader, QStringLiteral("9"), QStringLiteral("%9%"), 1)->front().body,
              QStringLiteral("9 later"));
}

TEST_F(ShortSearchTest, ATailLongerThanASearchScansMakesTheSearchDoWithoutTheIndex)
{
    store->close();
    {
        auto db = rawConnection();
        db->execute("BEGIN IMMEDIATE");
        for (int i = 0; i <= shortTextIndex::kLongestScannedTail; ++i)
            insertRecord(*db, message(conv.convID, 1'000 + i, i % 3 ? QStringLiteral("x") : QStringLiteral("9 天气")));
        db->execute("COMMIT");
        EXPECT_FALSE(shortTextIndex::search(*db, QStringLiteral("9"), QStringLiteral("%9%"), 10));
    }
    store->open(kStoreKey);
    expectIndexAgreesWithTheStatement();
}

TEST_F(ShortSearchTest, AMessageIsFoundTheMomentItIsStoredAndIndexedSoonAfterAcrossAReopen)
{
    for (qint64 sentAt = 10'000; sentAt < 20'000; sentAt += 1'000)
        stored(sentAt, QStringLiteral("9 %1").arg(sentAt));
    const MessageRecord newest = stored(30'000, QStringLiteral("newest 9 天气"));
    for (const QString& text : {QStringLiteral("9"), QStringLiteral("天气")}) {
        const std::vector<MessageRecord> hits = store->searchMessages(text, 1);
        ASSERT_EQ(hits.size(), 1u) << text.toStdString();
        EXPECT_EQ(hits.front().msgID, newest.msgID) << text.toStdString();
    }
    expectIndexAgreesWithTheStatement({1, 100});

    // Rows a closed store left unindexed wait for the next open.
    store->close();
    {
        auto db = rawConnection();
        std::vector<MessageRecord> rows;
        insertRows(*db, rows, 40'000, 1'000);
        EXPECT_FALSE(shortTextIndex::isComplete(*db));
    }
    store->open(kStoreKey);
    expectIndexAgreesWithTheStatement({1, 100});
    EXPECT_TRUE(store->isShortTextSearchIndexed());
}

// A commit of messages above the ceiling writes nothing to the index: indexing them as they are
// stored made every commit of messages twice as dear. They wait for the batches after the commit.
TEST_F(ShortSearchTest, ACommitAboveTheCeilingWritesNothingToTheIndex)
{
    store->waitForShortTextIndexing();
    store->close();
    auto db = rawConnection();
    ASSERT_TRUE(shortTextIndex::isComplete(*db));
    // What the index holds on disk: its table keeps neither the texts nor a row per entry.
    const auto written = [&] {
        return *db->fetchValue<QString>("SELECT count(*) || ' blocks, ' || total(length(block)) || ' bytes' "
                                        "FROM messageShortText_data");
    };
    const QString before = written();
    std::vector<MessageRecord> rows;
    db->execute("BEGIN IMMEDIATE");
    insertRows(*db, rows, 50'000, 1'000);
    db->execute("COMMIT");
    EXPECT_EQ(written(), before);
    EXPECT_EQ(shortTextIndex::unindexedTail(*db, 1000).rows, int(std::size(kBodies)));
    while (!shortTextIndex::isComplete(*db))
        indexNewerRows(*db, 7);
    EXPECT_NE(written(), before);
    expectIndexServesLikeTheStatement(*db, {1, 100});
}

// Between writes the indexing sleeps without looking; the commit of a message must wake it, with
// no one waiting for the index.
TEST_F(ShortSearchTest, AMessageStoredWhileTheIndexingSleepsIsIndexedWithoutAnyoneAsking)
{
    stored(10'000, QStringLiteral("9 first"));
    store->close();
    DatabasePool::Configuration configuration;
    configuration.prepare = [](Connection& db) { DatabaseKey::fromHex(kStoreKey)->apply(db); };
    auto pool = DatabasePool::open(dbPath(), configuration);
    ShortTextIndexer indexer;
    indexer.start(pool);
    indexer.waitUntilCaughtUp();
    // Only index batches write the floor table: each value below follows one.
    auto complete = pool->observe<bool>({"messageShortTextFloor"},
                                        [](Connection& db) { return shortTextIndex::isComplete(db); });
    EXPECT_EQ(runTask(complete->next()), true);

    for (const qint64 sentAt : {20'000, 30'000}) {
        pool->write([&](Connection& db) { db.execute("UPDATE conversation SET lastActivityAt = ?", sentAt); });
        pool->write([&](Connection& db) { insertRecord(db, message(conv.convID, sentAt, QStringLiteral("9 next"))); });
        EXPECT_EQ(runTask(complete->next()), true) << sentAt;
    }
    indexer.stop();
    pool->close();
}

TEST_F(ShortSearchTest, AFileIndexedAsMessagesWereStoredKeepsItsEntriesAfterTheUpgrade)
{
    store->close();
    QFile::remove(dbPath());
    auto db = rawConnection();
    ChatStore::migrator().migrate(*db, QStringLiteral("v24-message-short-text-index"));
    db->execute("INSERT INTO conversation (convID, kind, lastActivityAt) VALUES (?, 0, 0)", conv.convID);
    std::vector<MessageRecord> rows;
    insertRows(*db, rows, 10'000, 3'000);
    ChatStore::migrator().migrate(*db);
    EXPECT_TRUE(shortTextIndex::isComplete(*db));
    expectIndexServesLikeTheStatement(*db, {1, 100});
    insertRows(*db, rows, 5'000, 3'000);
    EXPECT_FALSE(shortTextIndex::isComplete(*db));
    expectIndexServesLikeTheStatement(*db, {1, 100});
    indexNewerRows(*db, 1'000);
    EXPECT_TRUE(shortTextIndex::isComplete(*db));
    expectIndexServesLikeTheStatement(*db, {1, 100});
    db->execute("INSERT INTO messageShortText(messageShortText) VALUES ('integrity-check')");
}

TEST_F(ShortSearchTest, AMessageWithARowidBeyondTheKeysMakesTheSearchScan)
{
    stored(1000, QStringLiteral("9 low"));
    {
        auto db = rawConnection();
        db->execute("INSERT INTO message (rowid, msgID, convID, senderUserID, senderDeviceID, sentAt, receivedAt, kind,"
                    " body, state, outgoing, recalled) VALUES (4294967296, ?, ?, ?, ?, 2000, 2000, 'text', '9 high', 2, 0, 0)",
                    QByteArray(16, '\x07'), conv.convID, QByteArray(16, '\x01'), QByteArray(16, '\x02'));
        EXPECT_FALSE(shortTextIndex::isComplete(*db));
    }
    std::vector<std::optional<QString>> bodies;
    for (const MessageRecord& hit : store->searchMessages(QStringLiteral("9"), 10))
        bodies.push_back(hit.body);
    EXPECT_EQ(bodies, (std::vector<std::optional<QString>>{QStringLiteral("9 high"), QStringLiteral("9 low")}));
}

} // namespace
} // namespace tessarin::test
