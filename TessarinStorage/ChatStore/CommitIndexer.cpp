/*
 * Runs a subclass's index() on its own thread and lets callers wait until it has caught up.
 * Waiting works by tickets: waitUntilCaughtUp() raises m_asked, a pass reads that number through
 * passStart() before it begins, and markServed() publishes it when the pass is done. When index()
 * ends for whatever reason, run() clears m_running, which releases the remaining waiters.
 */
#include "TessarinStorage/ChatStore/CommitIndexer.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Threads/ThreadName.h"
#include "TessarinStorage/Database/DatabaseError.h"
#include "TessarinStorage/Database/DatabasePool.h"

namespace tessarin {

CommitIndexer::CommitIndexer(const char* threadName, std::string table, const char* stoppedText)
    : m_threadName(threadName), m_table(std::move(table)), m_stoppedText(stoppedText)
{
}

CommitIndexer::~CommitIndexer() { stop(); }

void CommitIndexer::start(std::shared_ptr<DatabasePool> pool)
{
    std::lock_guard guard(m_threadLock);
    // The old thread must be joined before m_running is set, because it clears the flag as it
    // ends.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    {
        // Set before the new thread exists, so that a wait right after start() does not return at
        // once.
        std::lock_guard lock(m_lock);
        m_running = true;
    }
    m_thread = std::jthread([this, pool = std::move(pool)](std::stop_token stop) { run(stop, pool); });
}

void CommitIndexer::stop()
{
    std::lock_guard guard(m_threadLock);
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void CommitIndexer::waitUntilCaughtUp()
{
    std::unique_lock lock(m_lock);
    // A pass that began with ticket 2 does not satisfy ticket 3, since it may have missed the
    // caller's last commit.
    const std::uint64_t ticket = ++m_asked;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_served >= ticket || !m_running; });
}

CommitIndexer::PassStart CommitIndexer::passStart()
{
    std::lock_guard lock(m_lock);
    return {m_asked, m_commits};
}

void CommitIndexer::markServed(std::uint64_t ticket)
{
    {
        std::lock_guard lock(m_lock);
        m_served = ticket;
    }
    m_changed.notify_all();
}

void CommitIndexer::run(std::stop_token stop, const std::shared_ptr<DatabasePool>& pool)
{
    nameCurrentThread(m_threadName);
    try {
        // Before the first look, so that no commit after it goes unnoticed.
        const auto listener = pool->listenForCommits(m_table, [this] {
            {
                std::lock_guard lock(m_lock);
                ++m_commits;
            }
            m_changed.notify_all();
        });
        index(stop, *pool);
    } catch (const DatabaseError& failure) {
        // A closed pool is a normal way to end, so it logs no warning.
        if (failure.kind() != DatabaseError::Kind::closed)
            qCWarning(log::store) << m_stoppedText << failure.what();
    } catch (const std::exception& failure) {
        // Searches keep scanning what is not indexed; the next open resumes where this stopped.
        qCWarning(log::store) << m_stoppedText << failure.what();
    }
    {
        std::lock_guard lock(m_lock);
        m_running = false;
    }
    m_changed.notify_all();
}

} // namespace tessarin
