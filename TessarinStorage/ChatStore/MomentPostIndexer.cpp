#include "TessarinStorage/ChatStore/MomentPostIndexer.h"

#include "TessarinStorage/ChatStore/MomentPostSearchIndex.h"
#include "TessarinStorage/Database/DatabasePool.h"

#include <chrono>
#include <limits>

namespace tessarin {

namespace {
// How long writes of posts must pause before the waiting ones are indexed: a walk down the feed
// stores a page every few milliseconds, and its pages then go into the index together.
constexpr std::chrono::milliseconds kPause{1000};
} // namespace

MomentPostIndexer::MomentPostIndexer() : CommitIndexer(threadName, "momentPost", "indexing moment posts stopped:") {}

MomentPostIndexer::~MomentPostIndexer() { stop(); }

void MomentPostIndexer::index(std::stop_token stop, DatabasePool& pool)
{
    // Posts an earlier opening left waiting are due once posts are not written for a moment too.
    std::uint64_t commitsSeen = std::numeric_limits<std::uint64_t>::max();
    while (waitForPause(stop, commitsSeen)) {
        const PassStart start = passStart();
        commitsSeen = start.commitsSeen;
        // Derived from the posts, and the mark moves in the same transaction: a batch lost to a
        // power cut is only done again.
        pool.writeUnsynced([](Connection& db) { momentPostSearchIndex::indexWaitingPosts(db); });
        markServed(start.ticket);
    }
}

bool MomentPostIndexer::waitForPause(std::stop_token stop, std::uint64_t commitsSeen)
{
    std::unique_lock lock(m_lock);
    const auto asked = [this] { return m_asked > m_served; };
    m_changed.wait(lock, stop, [&] { return m_commits != commitsSeen || asked(); });
    // Each further commit of posts starts the pause again.
    while (!stop.stop_requested() && !asked()) {
        const std::uint64_t commits = m_commits;
        if (!m_changed.wait_for(lock, stop, kPause, [&] { return m_commits != commits || asked(); }))
            break;
    }
    return !stop.stop_requested();
}

} // namespace tessarin
