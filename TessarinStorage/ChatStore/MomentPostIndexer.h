#pragma once

// Fills the moments full-text index on a thread of its own, so that a stored page of the feed does
// not wait for it: the posts waiting above the mark (see MomentPostSearchIndex) are indexed in one
// write transaction once posts have not been written for a moment. It sleeps until a commit writes
// posts. A page stored while very many wait still indexes them in its own transaction, so a search
// never scans more than that beside the index.

#include "TessarinStorage/ChatStore/CommitIndexer.h"

namespace tessarin {

class MomentPostIndexer : public CommitIndexer {
public:
    // The name of the indexing thread.
    static constexpr const char* threadName = "post search";

    MomentPostIndexer();
    ~MomentPostIndexer();

private:
    void index(std::stop_token stop, DatabasePool& pool) override;
    // Waits until a commit after the `commitsSeen`th wrote posts and such writes paused, or until a
    // catch-up is asked for (true), or until stopped (false).
    bool waitForPause(std::stop_token stop, std::uint64_t commitsSeen);
};

} // namespace tessarin
