#pragma once

// Fills the short-search index on a thread of its own, so that storing messages never waits for
// it: first the rows a file held when the index was added, then, from then on, the rows stored
// since the last batch. It sleeps until a commit writes messages; new rows are indexed once such
// writes have paused for a moment, or when many wait; each batch is one write transaction, and the
// writer is left free between batches for as long as a batch held it. Searches find the rows still
// waiting by scanning them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tessarin {

class Connection;
class DatabasePool;

class ShortTextIndexer {
public:
    // The name of the indexing thread.
    static constexpr const char* threadName = "short search";

    ShortTextIndexer() = default;
    ~ShortTextIndexer();
    ShortTextIndexer(const ShortTextIndexer&) = delete;
    ShortTextIndexer& operator=(const ShortTextIndexer&) = delete;

    // Indexes on `pool` until stopped; stops what ran before first.
    void start(std::shared_ptr<DatabasePool> pool);
    // Ends the thread after its current batch and waits for it.
    void stop();
    // Returns once every message committed before the call is indexed, or the indexing ended.
    void waitUntilCaughtUp();

private:
    enum class Pass { caughtUp, leftForLater, stopped };
    void run(std::stop_token stop, const std::shared_ptr<DatabasePool>& pool);
    // False when stopped before every older row was indexed.
    bool indexOlderRows(std::stop_token stop, DatabasePool& pool);
    Pass indexNewerRows(std::stop_token stop, DatabasePool& pool);
    // False when stopped.
    bool pauseAfterBatch(std::stop_token stop, std::chrono::steady_clock::time_point started);
    // Waits until new rows are due for indexing (true) or the thread is stopped (false): with
    // rows `left` waiting, or once a commit wrote messages after the `commitsSeen`th.
    bool waitForNewRows(std::stop_token stop, DatabasePool& pool, std::uint64_t served, std::uint64_t commitsSeen,
                        bool left);

    std::mutex m_threadLock; // guards m_thread; never taken by the thread itself
    std::jthread m_thread;

    std::mutex m_lock; // guards the four below
    std::condition_variable_any m_changed;
    std::uint64_t m_asked = 0;  // catch-ups asked for by waitUntilCaughtUp
    std::uint64_t m_served = 0; // of those, the ones a finished pass started after
    std::uint64_t m_messageCommits = 0; // commits that wrote messages (or the pool closing) seen
    bool m_running = false;
};

} // namespace tessarin
