#pragma once

#include "TessarinKit/API/MomentRecords.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tessarin {

// The next page of a walk down the feed, asked for while the page before it is checked and
// stored, so that the walk's next step finds it on its way or already here. Holds one page at
// most. A page is handed out only for the same cursor and size and only while it is fresh: the
// caller then checks it exactly as one it fetched itself. Confined to its owner's thread.
class MomentPageReadAhead {
public:
    using Fetch = std::function<QCoro::Task<QList<MomentPostDTO>>(qint64 before, qint64 limit, std::stop_token)>;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    // A page taken later than this after it was asked for is asked for again.
    static constexpr qint64 freshForMillis = 10'000;

    MomentPageReadAhead(Fetch fetch, Clock clock);
    // Stops the page in flight.
    ~MomentPageReadAhead();
    MomentPageReadAhead(const MomentPageReadAhead&) = delete;
    MomentPageReadAhead& operator=(const MomentPageReadAhead&) = delete;

    // Asks for the page (before, limit) in the background, in place of any page held.
    void start(qint64 before, qint64 limit);
    // The page (before, limit) when it was started and is fresh, once it arrived; none when
    // there is no such page or its fetch failed (the caller fetches it and sees the error
    // itself). Any other page held is dropped. Throws OperationCancelled when `stop` is
    // requested while waiting.
    QCoro::Task<std::optional<QList<MomentPostDTO>>> take(qint64 before, qint64 limit, std::stop_token stop);
    // Stops and drops the page held.
    void cancel();

private:
    struct Pending;
    static QCoro::Task<void> run(std::shared_ptr<Pending> pending, Fetch fetch);

    Fetch m_fetch;
    Clock m_clock;
    std::shared_ptr<Pending> m_pending;
};

} // namespace tessarin
