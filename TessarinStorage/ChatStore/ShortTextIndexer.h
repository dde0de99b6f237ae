#pragma once

// Fills the short-search index on a thread of its own, so that storing messages never waits for
// it: first the rows a file held when the index was added, then, from then on, the rows stored
// since the last batch. It sleeps until a commit writes messages; new rows are indexed once such
// writes have paused for a moment, or when many wait; each batch is one write transaction, and the
// writer is left free between batches for as long as a batch held it. Searches find the rows still
// waiting by scanning them.

#include "TessarinStorage/ChatStore/CommitIndexer.h"

#include <chrono>

namespace tessarin {

class ShortTextIndexer : public CommitIndexer {
public:
    // The name of the indexing thread.
    static constexpr const char* threadName = "short search";

    ShortTextIndexer();
    ~ShortTextIndexer();

private:
    enum class Pass { caughtUp, leftForLater, stopped };
    void index(std::stop_token stop, DatabasePool& pool) override;
    // False when stopped before every older row was indexed.
    bool indexOlderRows(std::stop_token stop, DatabasePool& pool);
    Pass indexNewerRows(std::stop_token stop, DatabasePool& pool);
    // False when stopped.
    bool pauseAfterBatch(std::stop_token stop, std::chrono::steady_clock::time_point started);
    // Waits until new rows are due for indexing (true) or the thread is stopped (false): with
    // rows `left` waiting, or once a commit wrote messages after the `commitsSeen`th.
    bool waitForNewRows(std::stop_token stop, DatabasePool& pool, std::uint64_t served, std::uint64_t commitsSeen,
                        bool left);
};

} // namespace tessarin
