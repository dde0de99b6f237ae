// The connection's statement cache: reuse, reset and bindings, schema changes, bound, close.
#include "TessarinStorage/Database/Connection.h"
#include "TessarinStorage/Database/DatabasePool.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>

namespace tessarin::test {
namespace {

// Checks how a connection keeps prepared statements and hands them out again for the same SQL
// text. A statement goes back to the cache when its Statement object is destroyed, so inner blocks
// and lambdas decide when that happens, and the tests watch the raw handles and
// cachedStatementCount. Most of them work on the fixture's item table, which starts with the rows
// a and b.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection = Connection::open(folder.filePath(QStringLiteral("cache.db")));
        connection->execute("CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT)");
        connection->execute("INSERT INTO item (name) VALUES ('a'), ('b')");
    }

    // Declared before the connection, so it is destroyed after it and the folder outlives the open
    // database.
    TempFolder folder;
    std::unique_ptr<Connection> connection;
};

TEST_F(ConnectionTest, AStatementComesBackResetWithoutItsBindings)
{
    // Set-up may have left statements of its own in the cache, so only the growth from here is
    // checked.
    const std::size_t cached = connection->cachedStatementCount();
    sqlite3_stmt* first = nullptr;
    {
        Statement statement = connection->prepare("SELECT ?1, name FROM item ORDER BY id");
        // Kept only to compare addresses later, once the Statement object is gone.
        first = statement.handle();
        statement.bind(1, qint64(7));
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.get<qint64>(0), 7);
        // Left in the middle of its rows.
    }
    EXPECT_EQ(connection->cachedStatementCount(), cached + 1);

    Statement again = connection->prepare("SELECT ?1, name FROM item ORDER BY id");
    EXPECT_EQ(again.handle(), first);
    // A missing reset would carry on with row b, and a binding left behind would give 7. Instead
    // the rows start again at a and the unbound parameter reads as NULL.
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.get<std::optional<qint64>>(0), std::nullopt);
    EXPECT_EQ(again.get<QString>("name"), QStringLiteral("a"));
}

TEST_F(ConnectionTest, TheSameTextInUseTwiceGetsTwoStatementsAndKeepsOne)
{
    const std::size_t cached = connection->cachedStatementCount();
    {
        Statement outer = connection->prepare("SELECT name FROM item WHERE id = ?");
        // The first statement is still in use, so sharing its handle would let the binding of 2
        // disturb the outer query. When the block ends both come back, but one per text is enough,
        // so the cache grows by one.
        Statement inner = connection->prepare("SELECT name FROM item WHERE id = ?");
        EXPECT_NE(outer.handle(), inner.handle());
        outer.bind(1, qint64(1));
        inner.bind(1, qint64(2));
        ASSERT_TRUE(outer.step());
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(outer.get<QString>(0), QStringLiteral("a"));
        EXPECT_EQ(inner.get<QString>(0), QStringLiteral("b"));
    }
    EXPECT_EQ(connection->cachedStatementCount(), cached + 1);
}

TEST_F(ConnectionTest, ACachedStatementFollowsSchemaChanges)
{
    // Returning from the lambda puts the statement back, so the second call gets one compiled
    // before the column was added and must still report 3 columns.
    const auto columns = [&] {
        Statement statement = connection->prepare("SELECT * FROM item");
        EXPECT_TRUE(statement.step());
        return statement.columnCount();
    };
    EXPECT_EQ(columns(), 2);
    connection->execute("ALTER TABLE item ADD COLUMN note TEXT");
    EXPECT_EQ(columns(), 3);

    connection->execute("DROP TABLE item");
    // With the table gone either prepare or step may report the error; the chained call accepts
    // both.
    EXPECT_THROW(connection->prepare("SELECT * FROM item").step(), DatabaseError);
    connection->execute("CREATE TABLE item (only TEXT); INSERT INTO item VALUES ('x')");
    // The same text must work again after that failure and see the new table's single column.
    Statement statement = connection->prepare("SELECT * FROM item");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.get<QString>("only"), QStringLiteral("x"));
}

TEST_F(ConnectionTest, TheCacheIsBoundedAndOnlyWholeSingleStatementsAreKeptByExecute)
{
    // Every number gives a different text, ten more than fit, so older entries have to make room
    // and the count ends exactly at the capacity.
    for (std::size_t i = 0; i < Connection::statementCacheCapacity + 10; ++i)
        connection->fetchValue<qint64>("SELECT " + std::to_string(i));
    EXPECT_EQ(connection->cachedStatementCount(), Connection::statementCacheCapacity);

    auto fresh = Connection::open(folder.filePath(QStringLiteral("other.db")));
    // Two statements in one text are run but not cached, so the count stays 0.
    fresh->execute("CREATE TABLE a (x); CREATE TABLE b (x)");
    EXPECT_EQ(fresh->cachedStatementCount(), 0u);
    fresh->execute("INSERT INTO a VALUES (1)");
    // The second run reuses the cached entry, leaving one statement but two rows.
    fresh->execute("INSERT INTO a VALUES (1)");
    EXPECT_EQ(fresh->cachedStatementCount(), 1u);
    EXPECT_EQ(fresh->fetchValue<qint64>("SELECT count(*) FROM a"), 2);
}

// SQLite deletes the write-ahead log only when the last connection really closes, which a
// statement left unfinalised would prevent.
TEST_F(ConnectionTest, ClosingAPoolFinalisesItsCachedStatements)
{
    const QString path = folder.filePath(QStringLiteral("pool.db"));
    auto pool = DatabasePool::open(path, {});
    pool->write([](Connection& db) {
        db.execute("CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT)");
        db.execute("INSERT INTO item (name) VALUES (?)", QStringLiteral("a"));
    });
    // This read leaves a cached statement on the reading side too, besides those of the write.
    EXPECT_EQ(pool->read([](Connection& db) { return db.fetchValue<QString>("SELECT name FROM item"); }),
              QStringLiteral("a"));
    // The log has to exist while the pool is open, or its absence after closing would prove
    // nothing.
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    pool->close();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));

    // The row is still there without the old log, so closing moved its content into the database
    // file first.
    pool = DatabasePool::open(path, {});
    EXPECT_EQ(pool->read([](Connection& db) { return db.fetchValue<QString>("SELECT name FROM item"); }),
              QStringLiteral("a"));
}

} // namespace
} // namespace tessarin::test
