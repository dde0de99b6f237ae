#pragma once

#include "TessarinKit/API/MomentRecords.h"
#include "TessarinKit/Moments/MomentPageChecks.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tessarin {

// A page of the feed as it arrived, with the checks started on it then, if any.
struct FetchedMomentPage {
    QList<MomentPostDTO> posts;
    // Each post parsed, when the page was checked as it arrived; empty otherwise.
    std::vector<std::optional<ParsedMomentPost>> parsed;
    // The keys the checks were made with, and the store's key generation they were read at.
    std::optional<MomentPageKeys> keys;
    std::shared_ptr<MomentPageChecks> checks;
};

// The next pages of a walk down the feed, asked for while the page before them is checked and
// stored, so that the walk's next step finds its page on its way or already here. Holds up to
// `depth` pages: a full page that arrives asks for the one after it while fewer are held. A
// page is handed out only in turn, for the same cursor and size and only while it is fresh:
// the caller then checks it exactly as one it fetched itself. Confined to its owner's thread.
class MomentPageReadAhead {
public:
    using Page = FetchedMomentPage;
    // Stopping the token stops the fetch and whatever it started on the page.
    using Fetch = std::function<QCoro::Task<Page>(qint64 before, qint64 limit, std::stop_token)>;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    // A page taken later than this after it was asked for is asked for again.
    static constexpr qint64 freshForMillis = 10'000;

    MomentPageReadAhead(Fetch fetch, Clock clock, int depth = 1);
    // Stops the pages in flight.
    ~MomentPageReadAhead();
    MomentPageReadAhead(const MomentPageReadAhead&) = delete;
    MomentPageReadAhead& operator=(const MomentPageReadAhead&) = delete;

    // Asks for the page (before, limit) in the background, in place of the pages held, unless
    // it is the next one held already.
    void start(qint64 before, qint64 limit);
    // The page (before, limit) when it is the next one held and fresh, once it arrived; none
    // when there is no such page or its fetch failed (the caller fetches it and sees the error
    // itself). Any other page held is dropped. Throws OperationCancelled when `stop` is
    // requested while waiting.
    QCoro::Task<std::optional<Page>> take(qint64 before, qint64 limit, std::stop_token stop);
    // Stops and drops the pages held.
    void cancel();

private:
    struct Pending;
    void ask(qint64 before, qint64 limit);
    // Asks for the page after the last one held when it arrived full and there is room.
    void extend();
    static QCoro::Task<void> run(std::shared_ptr<Pending> pending, Fetch fetch, MomentPageReadAhead* owner);

    Fetch m_fetch;
    Clock m_clock;
    std::size_t m_depth;
    // Oldest cursor last; each one after the page before it arrived.
    std::deque<std::shared_ptr<Pending>> m_pending;
};

} // namespace tessarin
