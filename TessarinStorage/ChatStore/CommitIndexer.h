#pragma once

// A thread that fills a search index from what commits write to one table: it runs index() until
// that returns or the indexer is stopped, counting the commits that write the table, and callers
// may wait until what was committed before their call is indexed. A subclass stops the indexer in
// its own destructor, since the thread calls its index().

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace tessarin {

class DatabasePool;

class CommitIndexer {
public:
    CommitIndexer(const CommitIndexer&) = delete;
    CommitIndexer& operator=(const CommitIndexer&) = delete;

    // Indexes on `pool` until stopped; stops what ran before first.
    void start(std::shared_ptr<DatabasePool> pool);
    // Ends the thread after its current batch and waits for it.
    void stop();
    // Returns once every row committed before the call is indexed, or the indexing ended.
    void waitUntilCaughtUp();

protected:
    // `stoppedText` begins the warning logged when indexing fails.
    CommitIndexer(const char* threadName, std::string table, const char* stoppedText);
    ~CommitIndexer();
    // On the thread; a pass sets m_served to the m_asked it read before it began.
    virtual void index(std::stop_token stop, DatabasePool& pool) = 0;
    // What a pass starts from, read together: the catch-ups asked for and the commits seen.
    struct PassStart {
        std::uint64_t ticket;
        std::uint64_t commitsSeen;
    };
    PassStart passStart();
    // A pass that started at `ticket` caught up: the waiters up to it return.
    void markServed(std::uint64_t ticket);

    std::mutex m_lock; // guards the five below
    std::condition_variable_any m_changed;
    std::uint64_t m_asked = 0;   // catch-ups asked for by waitUntilCaughtUp
    std::uint64_t m_served = 0;  // of those, the ones a finished pass started after
    std::uint64_t m_commits = 0; // commits that wrote the table (or the pool closing) seen
    bool m_running = false;

private:
    void run(std::stop_token stop, const std::shared_ptr<DatabasePool>& pool);

    const char* const m_threadName;
    const std::string m_table;
    const char* const m_stoppedText;
    std::mutex m_threadLock; // guards m_thread; never taken by the thread itself
    std::jthread m_thread;
};

} // namespace tessarin
