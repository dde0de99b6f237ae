// The database layer: migrations, transactions, observation after commit, closing.
#include "TessarinStorage/Database/DatabasePool.h"
#include "TessarinStorage/Database/Migrator.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessarin::test {
namespace {

// Exercises the pool through closures that are handed a Connection. write wraps its closure in a
// transaction, writeUnsynced does the same with less waiting for the disk, writeWithoutTransaction
// runs it bare, and read and readOnWriter look at the result. The fixture's item table refuses a
// NULL name, which is how several tests make a write fail part way. Observations, commit listeners
// and the writesTo counts all follow writes by table name. Tests that need a checkpoint limit or a
// closing of their own open a separate pool in the same folder.
class DatabasePoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DatabasePool::Configuration configuration;
        // SQLite keeps foreign_keys per connection and ignores a change to it inside a
        // transaction, so it is set in the connection hook and not through write.
        configuration.prepare = [](Connection& c) { c.execute("PRAGMA foreign_keys = ON"); };
        pool = DatabasePool::open(folder.filePath(QStringLiteral("pool.db")), configuration);
        pool->write([](Connection& db) {
            db.execute("CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
                       "CREATE TABLE other (id INTEGER PRIMARY KEY)");
        });
    }

    // count(*) yields a row even for an empty table, so the optional can be dereferenced.
    qint64 items() { return pool->read([](Connection& db) { return *db.fetchValue<qint64>("SELECT count(*) FROM item"); }); }

    TempFolder folder;
    std::shared_ptr<DatabasePool> pool;
};

TEST_F(DatabasePoolTest, MigrationsApplyOnceInOrderAndAFailureRollsBackOnlyItself)
{
    Migrator migrator;
    // Lives outside the database, so a rollback cannot erase the trace that a migration was
    // started.
    QStringList ran;
    migrator.registerMigration("a", [&](Connection& db) { ran << "a"; db.execute("CREATE TABLE a (x)"); });
    // Creates its table before throwing, so that the rollback has something to undo.
    migrator.registerMigration("b", [&](Connection& db) {
        ran << "b";
        db.execute("CREATE TABLE b (x)");
        throw std::runtime_error("b fails");
    });
    migrator.registerMigration("c", [&](Connection& db) { ran << "c"; db.execute("CREATE TABLE c (x)"); });
    // The migration's own exception comes through unchanged, and c is not started after b has
    // failed.
    EXPECT_THROW(migrator.migrate(*pool), std::runtime_error);
    EXPECT_EQ(ran, (QStringList{"a", "b"}));
    // Each migration commits on its own: a stays applied and recorded, while b leaves neither a
    // record nor its table.
    pool->read([](Connection& db) {
        EXPECT_EQ(Migrator::appliedIdentifiers(db), QStringList{"a"});
        EXPECT_EQ(db.fetchValue<qint64>("SELECT count(*) FROM sqlite_master WHERE name = 'b'"), 0);
    });
    // An identifier can be registered once only, since it is what the applied list records.
    EXPECT_THROW(migrator.registerMigration("a", [](Connection&) {}), std::logic_error);
}

TEST_F(DatabasePoolTest, AMigrationLeavingBrokenReferencesFails)
{
    Migrator migrator;
    // The parent table is empty, so the child row 7 refers to nothing. The migration must fail
    // with a constraint error and must not be recorded as applied.
    migrator.registerMigration("orphans", [](Connection& db) {
        db.execute("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                   "CREATE TABLE child (parentID INTEGER REFERENCES parent(id) ON DELETE CASCADE);"
                   "INSERT INTO child VALUES (7)");
    });
    // A plain try block, because the error code is checked and not just the type.
    try {
        migrator.migrate(*pool);
        ADD_FAILURE() << "foreign-key check passed";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
    }
    pool->read([](Connection& db) { EXPECT_TRUE(Migrator::appliedIdentifiers(db).isEmpty()); });
    // Enforcement is back on after the failure.
    EXPECT_EQ(pool->writeWithoutTransaction([](Connection& db) { return *db.fetchValue<qint64>("PRAGMA foreign_keys"); }), 1);
}

TEST_F(DatabasePoolTest, AThrowingWriteLeavesNothingBehind)
{
    // The first insert is valid and the second breaks NOT NULL. Both must be gone, so the count is
    // 0 and not 1.
    EXPECT_THROW(pool->write([](Connection& db) {
        db.execute("INSERT INTO item (name) VALUES ('kept?')");
        db.execute("INSERT INTO item (name) VALUES (NULL)");
    }),
                 DatabaseError);
    EXPECT_EQ(items(), 0);
}

// A write that skips the disk sync keeps it for itself: the writes after it, the failed one
// included, sync again, whichever kind they are.
TEST_F(DatabasePoolTest, AnUnsyncedWriteLeavesTheSyncOfLaterWritesAsItWas)
{
    // The setting belongs to a connection, so it is read inside a write, where the closure gets
    // the writer. In SQLite 1 is NORMAL and 2 is FULL; with a write-ahead log, NORMAL does not
    // sync at each commit.
    auto syncSetting = [&] { return pool->write([](Connection& db) { return *db.fetchValue<qint64>("PRAGMA synchronous"); }); };
    const qint64 usual = syncSetting();
    EXPECT_GT(usual, 1) << "writes wait for the disk unless told otherwise";

    const qint64 inside = pool->writeUnsynced([](Connection& db) {
        db.execute("INSERT INTO item (name) VALUES ('cached')");
        return *db.fetchValue<qint64>("PRAGMA synchronous");
    });
    EXPECT_EQ(inside, 1);
    // Skipping the sync does not skip the commit: a reader sees the row at once.
    EXPECT_EQ(items(), 1);
    EXPECT_EQ(syncSetting(), usual);

    // A run of unsynced writes, then a write without a transaction: it syncs as usual too.
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(pool->writeUnsynced([](Connection& db) { return *db.fetchValue<qint64>("PRAGMA synchronous"); }), 1);
    EXPECT_EQ(pool->writeWithoutTransaction([](Connection& db) { return *db.fetchValue<qint64>("PRAGMA synchronous"); }),
              usual);

    // The failing path has to put the setting back as well. Only the row from the first unsynced
    // write remains, so the count is still 1.
    EXPECT_THROW(pool->writeUnsynced([](Connection& db) {
        db.execute("INSERT INTO item (name) VALUES ('lost')");
        db.execute("INSERT INTO item (name) VALUES (NULL)");
    }),
                 DatabaseError);
    EXPECT_EQ(items(), 1);
    EXPECT_EQ(syncSetting(), usual);
}

// A read on the writer sees its last commit, and one that throws leaves no transaction open
// to block the writes after it.
TEST_F(DatabasePoolTest, AReadOnTheWriterSeesTheLastCommitAndEndsItsTransaction)
{
    auto count = [](Connection& db) { return *db.fetchValue<qint64>("SELECT count(*) FROM item"); };
    pool->writeUnsynced([](Connection& db) { db.execute("INSERT INTO item (name) VALUES ('one')"); });
    EXPECT_EQ(pool->readOnWriter(count), 1);

    EXPECT_THROW(pool->readOnWriter([](Connection& db) { db.execute("SELECT * FROM missing"); }), DatabaseError);
    pool->write([](Connection& db) { db.execute("INSERT INTO item (name) VALUES ('two')"); });
    // The second write could begin and commit after the failed read, and both the writer and a
    // reader now count 2.
    EXPECT_EQ(pool->readOnWriter(count), 2);
    EXPECT_EQ(items(), 2);
}

// The writer leaves checkpoints to a reader in the background; they must still happen, or the
// log grows with every commit.
TEST_F(DatabasePoolTest, ALogPastItsLimitIsCheckpointedSoItStopsGrowing)
{
    DatabasePool::Configuration configuration;
    // Small enough for a single batch to pass it. A row of 3000 bytes takes up most of a page of
    // 4096, so 20 rows need about 20 pages against a limit of 8.
    configuration.checkpointPages = 8;
    const QString path = folder.filePath(QStringLiteral("log.db"));
    auto small = DatabasePool::open(path, configuration);
    small->write([](Connection& db) { db.execute("CREATE TABLE blob (data BLOB NOT NULL)"); });
    auto logSize = [&] { return QFileInfo(path + QStringLiteral("-wal")).size(); };
    std::vector<qint64> sizes;
    for (int batch = 0; batch < 3; ++batch) {
        // Twenty pages or so in one commit, past the limit.
        small->write([](Connection& db) {
            for (int row = 0; row < 20; ++row)
                db.execute("INSERT INTO blob (data) VALUES (randomblob(3000))");
        });
        // The checkpoint runs on the global thread pool. Without this wait the next batch could
        // commit before it is done, add to the end of the log and make the sizes differ from run
        // to run.
        QThreadPool::globalInstance()->waitForDone();
        sizes.push_back(logSize());
    }
    // A checkpoint lets the log be overwritten from the start but need not shorten the file, so
    // the size stays above 0 and then repeats. Without checkpoints the third size would be about
    // three times the first.
    EXPECT_GT(sizes[0], 0);
    EXPECT_EQ(sizes[2], sizes[0]) << "each batch starts the log again from its beginning";
    // Three batches of 20 rows: reusing the log has lost none of them.
    EXPECT_EQ(small->read([](Connection& db) { return *db.fetchValue<qint64>("SELECT count(*) FROM blob"); }), 60);
}

// When the background cannot keep up (here: it cannot run at all), the log still stays bounded.
TEST_F(DatabasePoolTest, ALogFarPastItsLimitIsCheckpointedByTheWriter)
{
    QThreadPool* background = QThreadPool::globalInstance();
    // The thread pool is shared by the whole process, so its size is remembered and put back at
    // the end.
    const int threads = background->maxThreadCount();
    // With one thread, and that one held by the waiting task below, no checkpoint queued in the
    // background can start.
    background->setMaxThreadCount(1);
    std::promise<void> release;
    // The task is stored in a copyable function object, so it holds a shared future; a plain
    // future can only be moved.
    background->start([done = release.get_future().share()] { done.wait(); });

    DatabasePool::Configuration configuration;
    configuration.checkpointPages = 8;
    const QString path = folder.filePath(QStringLiteral("burst.db"));
    auto small = DatabasePool::open(path, configuration);
    small->write([](Connection& db) { db.execute("CREATE TABLE blob (data BLOB NOT NULL)"); });
    for (int commit = 0; commit < 100; ++commit)
        small->write([](Connection& db) { db.execute("INSERT INTO blob (data) VALUES (randomblob(3000))"); });
    // A log frame is a 24-byte header and one page, so 4120 bytes for a page of 4096. The bound of
    // 48 frames is then 197,760 bytes, while 100 commits without a checkpoint would leave at least
    // 100 frames.
    const qint64 frame = 24 + *small->read([](Connection& db) { return db.fetchValue<qint64>("PRAGMA page_size"); });
    EXPECT_LE(QFileInfo(path + QStringLiteral("-wal")).size(), 48 * frame) << "100 commits of a page or two each";

    // The release has to come before waitForDone, which would otherwise wait forever for the
    // blocked task.
    release.set_value();
    background->waitForDone();
    background->setMaxThreadCount(threads);
}

TEST_F(DatabasePoolTest, ObservationYieldsCurrentValueThenOneValuePerCommittedWriteToItsTables)
{
    // The current value, 0, is taken before the writes begin, so the values after it come from
    // commits.
    auto observation = pool->observe<qint64>({"item"}, [](Connection& db) { return *db.fetchValue<qint64>("SELECT count(*) FROM item"); });
    EXPECT_EQ(runTask(observation->next(), std::chrono::seconds(5)), 0);

    pool->write([](Connection& db) { db.execute("INSERT INTO other DEFAULT VALUES"); }); // another table
    // Rolled back, so it must not yield a value, just like the write to the other table before it.
    EXPECT_THROW(pool->write([](Connection& db) {
        db.execute("INSERT INTO item (name) VALUES ('rolled back')");
        throw std::runtime_error("abort");
    }),
                 std::runtime_error);
    pool->write([](Connection& db) { db.execute("INSERT INTO item (name) VALUES ('one')"); });
    // Changes the table but not the count, so the observation has to yield 1 a second time.
    pool->write([](Connection& db) { db.execute("UPDATE item SET name = 'same count'"); });

    EXPECT_EQ(runTask(observation->next(), std::chrono::seconds(5)), 1);
    EXPECT_EQ(runTask(observation->next(), std::chrono::seconds(5)), 1); // equal values are not suppressed
    // takeValue does not wait. Finding nothing here shows that the two writes that should not
    // count added no value of their own.
    EXPECT_FALSE(observation->takeValue().has_value());

    // Once observations have ended, next gives an empty result instead of waiting for a commit
    // that will not be reported.
    pool->endObservations();
    EXPECT_EQ(runTask(observation->next(), std::chrono::seconds(5)), std::nullopt);
    EXPECT_TRUE(observation->isFinished());
}

TEST_F(DatabasePoolTest, ANewestOnlyObservationReadsOnceMoreAfterAnyWritesDuringAFetchAndKeepsTheNewestValue)
{
    // The second fetch is held after its read until released, while more writes commit.
    std::atomic<int> fetches = 0;
    // held tells the test that the fetch has done its read; release lets that fetch go on. The
    // fetch runs on another thread, since this one keeps writing while it is blocked.
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto observation = pool->observe<qint64>(
        {"item"},
        [&, released](Connection& db) {
            const qint64 count = *db.fetchValue<qint64>("SELECT count(*) FROM item");
            // The first fetch gave the starting value, so the second belongs to the first insert.
            // It has already read a count of 1 when it stops, and that value is out of date by the
            // time it is handed over.
            if (++fetches == 2) {
                held.set_value();
                released.wait();
            }
            return count;
        },
        ObservationPace::newestOnly);
    EXPECT_EQ(runTask(observation->next(), std::chrono::seconds(5)), 0);

    // Attached after the starting value was taken, so that it counts the later posts only.
    QSignalSpy posted(observation.get(), &Observation::updated);
    const auto insert = [&] { pool->write([](Connection& db) { db.execute("INSERT INTO item (name) VALUES ('x')"); }); };
    insert();
    // Waits until the fetch has read and is blocked, so that all five inserts below fall within
    // it. Sooner, some of them could still be part of its count.
    held.get_future().wait();
    for (int i = 0; i < 5; ++i)
        insert();
    release.set_value();

    // Two posts are due: the held count of 1, then the count of 6 from the one fetch that follows
    // for all five inserts. With the starting fetch that makes three fetches.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.count() == 2; }, 5000));
    EXPECT_EQ(fetches, 3) << "five writes during a fetch cost one more, not five";
    // Nobody took the 1 before the 6 arrived, so only the 6 is left and the next take finds
    // nothing.
    EXPECT_EQ(observation->takeValue(), 6) << "the held value is replaced by the newer one";
    EXPECT_FALSE(observation->takeValue().has_value());
}

TEST_F(DatabasePoolTest, AClosedPoolRefusesWork)
{
    pool->close();
    // Checks the kind of the error too, since any other database failure would throw the same
    // type.
    const auto expectClosed = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "closed pool did work";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.kind(), DatabaseError::Kind::closed);
        }
    };
    expectClosed([&] { pool->read([](Connection&) {}); });
    expectClosed([&] { pool->write([](Connection&) {}); });
}

// A thread sleeping until its table is written counts these calls: a missed one leaves it asleep
// with work waiting, a stray one wakes it for nothing.
TEST_F(DatabasePoolTest, ACommitListenerIsToldOfCommitsToItsTableAndOfTheClosingOnly)
{
    // told is how often the listener must be called while act runs.
    struct Case {
        const char* name;
        std::function<void(DatabasePool&)> act;
        int told;
    };
    // Closing counts as one call although nothing was written, so that a sleeping thread wakes and
    // can see that the pool is gone.
    const std::vector<Case> cases = {
        {"a commit to its table",
         [](DatabasePool& p) { p.write([](Connection& db) { db.execute("INSERT INTO item (name) VALUES ('a')"); }); }, 1},
        {"an unsynced commit to its table",
         [](DatabasePool& p) { p.writeUnsynced([](Connection& db) { db.execute("DELETE FROM item"); }); }, 1},
        {"a commit to another table",
         [](DatabasePool& p) { p.write([](Connection& db) { db.execute("INSERT INTO other DEFAULT VALUES"); }); }, 0},
        {"a write rolled back",
         [](DatabasePool& p) {
             EXPECT_THROW(p.write([](Connection& db) {
                 db.execute("INSERT INTO item (name) VALUES ('b')");
                 throw std::runtime_error("given up");
             }),
                          std::runtime_error);
         },
         0},
        {"a read of its table",
         [](DatabasePool& p) { p.read([](Connection& db) { db.fetchValue<qint64>("SELECT count(*) FROM item"); }); }, 0},
        {"the pool closing", [](DatabasePool& p) { p.close(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case closes its pool, so each case opens one of its own. The file is the same
        // throughout, so the tables may exist already and rows carry over: the delete in the
        // second case removes the row the first one inserted.
        auto each = DatabasePool::open(folder.filePath(QStringLiteral("listened.db")), {});
        each->write([](Connection& db) {
            db.execute("CREATE TABLE IF NOT EXISTS item (name TEXT NOT NULL);"
                       "CREATE TABLE IF NOT EXISTS other (id INTEGER PRIMARY KEY)");
        });
        std::atomic<int> told = 0;
        // Listening starts after the tables are made, so set-up is not counted. The handle must be
        // kept, as dropping it ends the listening.
        auto listener = each->listenForCommits("item", [&] { ++told; });
        c.act(*each);
        // Checked without waiting, so the call has to be made before act returns, and before the
        // close below, which would add a call of its own.
        EXPECT_EQ(told, c.told);
        each->close();
    }
}

// A reader compares counts to tell whether a table changed since its read: a write it does not
// count would leave that read standing after the table changed.
TEST_F(DatabasePoolTest, EachWriteToATableCountsOnceTriggersAndBareWritesIncluded)
{
    // Deleting from item also writes to log through the trigger, so one write can count for both
    // tables.
    pool->write([](Connection& db) {
        db.execute("CREATE TABLE log (what TEXT);"
                   "CREATE TRIGGER itemLogged AFTER DELETE ON item BEGIN INSERT INTO log VALUES (old.name); END");
    });
    // items and logs are how far each table's count must rise during act.
    struct Case {
        const char* name;
        std::function<void(DatabasePool&)> act;
        quint64 items;
        quint64 logs;
    };
    // The cases share one pool and build on each other. The first inserts a and b, the second
    // renames both to c, the third deletes both. The trigger then fires twice, yet log rises by 1,
    // because the count goes by write and not by row.
    const std::vector<Case> cases = {
        {"a commit inserting twice",
         [](DatabasePool& p) {
             p.write([](Connection& db) {
                 db.execute("INSERT INTO item (name) VALUES ('a')");
                 db.execute("INSERT INTO item (name) VALUES ('b')");
             });
         },
         1, 0},
        {"an unsynced update",
         [](DatabasePool& p) { p.writeUnsynced([](Connection& db) { db.execute("UPDATE item SET name = 'c'"); }); }, 1, 0},
        {"a delete, and the trigger's write",
         [](DatabasePool& p) { p.write([](Connection& db) { db.execute("DELETE FROM item WHERE name = 'c'"); }); }, 1, 1},
        {"a write without a transaction that failed part way",
         [](DatabasePool& p) {
             // Without a transaction the first insert stands although the second fails. The table
             // did change, so the failed call still counts once.
             EXPECT_THROW(p.writeWithoutTransaction([](Connection& db) {
                 db.execute("INSERT INTO item (name) VALUES ('d')");
                 db.execute("INSERT INTO item (name) VALUES (NULL)");
             }),
                          DatabaseError);
         },
         1, 0},
        {"a write rolled back",
         [](DatabasePool& p) {
             // The rollback leaves the table as it was, so a reader's earlier result still holds
             // and the count must not move.
             EXPECT_THROW(p.write([](Connection& db) {
                 db.execute("INSERT INTO item (name) VALUES ('e')");
                 throw std::runtime_error("given up");
             }),
                          std::runtime_error);
         },
         0, 0},
        {"a commit to another table",
         [](DatabasePool& p) { p.write([](Connection& db) { db.execute("INSERT INTO other DEFAULT VALUES"); }); }, 0, 0},
        {"reads, on a reader and on the writer",
         [](DatabasePool& p) {
             p.read([](Connection& db) { db.fetchValue<qint64>("SELECT count(*) FROM item"); });
             p.readOnWriter([](Connection& db) { db.fetchValue<qint64>("SELECT count(*) FROM item"); });
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts keep growing over set-up and earlier cases, so only the difference is
        // compared.
        const quint64 items = pool->writesTo("item");
        const quint64 logs = pool->writesTo("log");
        c.act(*pool);
        EXPECT_EQ(pool->writesTo("item") - items, c.items);
        EXPECT_EQ(pool->writesTo("log") - logs, c.logs);
    }
    // Read on the writer, the count goes with what the read sees.
    const auto [count, rows] = pool->readOnWriter([&](Connection& db) {
        // Taken together in one closure, so that no write can come between the count and the rows
        // it belongs to.
        return std::pair(pool->writesTo("item"), *db.fetchValue<qint64>("SELECT count(*) FROM item"));
    });
    pool->write([](Connection& db) { db.execute("INSERT INTO item (name) VALUES ('f')"); });
    // Count and rows both rise by one. Only d was left in the table, so the rows go from 1 to 2.
    EXPECT_EQ(pool->writesTo("item"), count + 1);
    EXPECT_EQ(items(), rows + 1);
}

TEST_F(DatabasePoolTest, ACommitListenerIsNoLongerToldOnceDroppedAndToldAtOnceOnAClosedPool)
{
    int told = 0;
    auto listener = pool->listenForCommits("item", [&] { ++told; });
    // Dropping the handle is how listening ends. After that neither the commit nor the closing may
    // reach the callback.
    listener.reset();
    pool->write([](Connection& db) { db.execute("INSERT INTO item (name) VALUES ('a')"); });
    pool->close();
    EXPECT_EQ(told, 0);

    // One that starts listening after the closing would otherwise sleep forever.
    auto late = pool->listenForCommits("item", [&] { ++told; });
    // The call comes from listenForCommits itself, since a closed pool has no later commit or
    // closing to report.
    EXPECT_EQ(told, 1);
}

TEST_F(DatabasePoolTest, InterruptAbortsARunningStatement)
{
    // Another thread keeps interrupting until the endless statement has been stopped.
    std::atomic<bool> stopped = false;
    // One interrupt would not do: SQLite ignores it when no statement is running, so it could come
    // before the query starts and be lost.
    std::thread interrupter([&] {
        while (!stopped)
            pool->interrupt();
    });
    try {
        pool->read([&](Connection& db) {
            // The recursion has no end and the count needs all its rows, so only the interrupt can
            // stop this statement.
            db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n");
        });
        ADD_FAILURE() << "endless statement finished";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
    }
    // The interrupting thread must have ended before the last read, which it could otherwise abort
    // as well. A thread object destroyed without being joined would also end the program.
    stopped = true;
    interrupter.join();
    EXPECT_EQ(items(), 0); // the pool stays usable
}

} // namespace
} // namespace tessarin::test
