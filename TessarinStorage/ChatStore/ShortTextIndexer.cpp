#include "TessarinStorage/ChatStore/ShortTextIndexer.h"

#include "TessarinStorage/ChatStore/ShortTextIndex.h"
#include "TessarinStorage/Database/DatabasePool.h"

#include <chrono>

namespace tessarin {

namespace {
// Rows per write transaction: a few tens of milliseconds for the older rows, about ten for the
// new ones, which a message being received meanwhile may have to wait for.
constexpr int kOlderRowsPerBatch = 1000;
constexpr int kNewerRowsPerBatch = 256;
// How long writes of messages must pause before new rows are indexed. While they keep arriving
// it leaves the writer to them, until this many wait (half of what a search still scans beside
// the index).
constexpr std::chrono::milliseconds kLookInterval{200};
constexpr int kRowsIndexedAtOnce = shortTextIndex::kLongestScannedTail / 2;
} // namespace

ShortTextIndexer::ShortTextIndexer() : CommitIndexer(threadName, "message", "indexing for short searches stopped:") {}

ShortTextIndexer::~ShortTextIndexer() { stop(); }

void ShortTextIndexer::index(std::stop_token stop, DatabasePool& pool)
{
    if (!indexOlderRows(stop, pool))
        return;
    for (;;) {
        const PassStart start = passStart();
        const Pass pass = indexNewerRows(stop, pool);
        if (pass == Pass::stopped)
            return;
        if (pass == Pass::caughtUp)
            markServed(start.ticket);
        if (!waitForNewRows(stop, pool, start.ticket, start.commitsSeen, pass == Pass::leftForLater))
            return;
    }
}

bool ShortTextIndexer::pauseAfterBatch(std::stop_token stop, std::chrono::steady_clock::time_point started)
{
    // Leaves the writer free for as long as the batch held it: a writer waiting on the mutex
    // would otherwise rarely get it between two batches.
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, stop, std::chrono::steady_clock::now() - started, [] { return false; });
    return !stop.stop_requested();
}

// The entries are derived from the rows, and a batch moves the floor or the ceiling in the same
// transaction: a batch lost to a power cut is only done again, so none waits for the disk.
bool ShortTextIndexer::indexOlderRows(std::stop_token stop, DatabasePool& pool)
{
    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        if (pool.writeUnsynced([](Connection& db) { return shortTextIndex::indexOlderRows(db, kOlderRowsPerBatch); }))
            return true;
        if (!pauseAfterBatch(stop, started))
            return false;
    }
}

ShortTextIndexer::Pass ShortTextIndexer::indexNewerRows(std::stop_token stop, DatabasePool& pool)
{
    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        if (pool.writeUnsynced([](Connection& db) { return shortTextIndex::indexNewerRows(db, kNewerRowsPerBatch); }))
            return Pass::caughtUp;
        const qint64 newestIndexed = pool.read([](Connection& db) { return shortTextIndex::unindexedTail(db, 0); }).newestRowid;
        if (!pauseAfterBatch(stop, started))
            return Pass::stopped;
        // Rows arriving meanwhile (a burst being received) have the writer first while few wait,
        // unless someone waits for the index.
        const shortTextIndex::Tail tail =
            pool.read([](Connection& db) { return shortTextIndex::unindexedTail(db, kRowsIndexedAtOnce); });
        std::lock_guard lock(m_lock);
        if (m_asked == m_served && tail.rows < kRowsIndexedAtOnce && tail.newestRowid != newestIndexed)
            return Pass::leftForLater;
    }
}

bool ShortTextIndexer::waitForNewRows(std::stop_token stop, DatabasePool& pool, std::uint64_t served,
                                      std::uint64_t commitsSeen, bool left)
{
    std::unique_lock lock(m_lock);
    bool rowsWaiting = left;
    for (;;) {
        // With no rows waiting there is nothing to look for until a commit writes messages.
        if (!rowsWaiting) {
            m_changed.wait(lock, stop, [&] { return m_commits != commitsSeen || m_asked > served; });
            if (stop.stop_requested())
                return false;
            if (m_asked > served)
                return true;
        }
        // Rows still arriving are indexed once they pause, or once many wait.
        commitsSeen = m_commits;
        if (m_changed.wait_for(lock, stop, kLookInterval, [&] { return m_asked > served; }))
            return true;
        if (stop.stop_requested())
            return false;
        const bool paused = m_commits == commitsSeen;
        lock.unlock();
        const shortTextIndex::Tail tail =
            pool.read([](Connection& db) { return shortTextIndex::unindexedTail(db, kRowsIndexedAtOnce); });
        if (tail.rows > 0 && (paused || tail.rows >= kRowsIndexedAtOnce))
            return true;
        lock.lock();
        rowsWaiting = tail.rows > 0;
    }
}

} // namespace tessarin
