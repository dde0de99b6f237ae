#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace tessarin {

class Connection;
class DatabasePool;
class Observation;

// How an observation follows the writes to its tables.
enum class ObservationPace {
    // One fetch per committed write, each value queued.
    everyCommit,
    // For a costly query: at most one fetch running and one waiting, however many writes
    // arrive meanwhile, and only the newest value kept until it is taken.
    newestOnly,
};

namespace detail {
// Shared between an observation handle and the pool that feeds it; neither keeps the other alive.
struct ObservationState {
    std::set<std::string> tables;
    // Runs the query on a reader and posts the value to the receiver (called with `mutex` free).
    std::function<void(Connection&)> fetch;
    std::mutex mutex;
    Observation* receiver = nullptr; // null once the handle is gone
    ObservationPace pace = ObservationPace::everyCommit;
    int pending = 0;
    bool running = false;
    bool ended = false;
};
} // namespace detail

// A live query: it yields the current value first and a fresh value after every committed
// write that touched one of the tables it reads. Values are fetched on a worker thread and
// queued on the thread that created the handle (without bound unless its pace is newestOnly). The observation ends when
// its store closes (or a fetch fails); then `updated` fires once more and isFinished() is true.
// Create it on a thread that runs an event loop, and keep it alive while awaiting next();
// destroying the handle stops it.
class Observation : public QObject {
    Q_OBJECT
public:
    ~Observation() override;
    bool isFinished() const { return m_finished; }
    // Why the observation ended early: empty when it ended because its store closed.
    QString failure() const { return m_failure; }

signals:
    // A value was queued, or the observation finished.
    void updated();

protected:
    Observation();
    void finish(const QString& failure);
    // Stops the pool from posting to this handle; each concrete observation calls it first
    // thing in its destructor, before its own members and type are gone.
    void detach();
    // Resumes a coroutine suspended in next(), if any.
    void wakeWaiter();
    std::coroutine_handle<> m_waiter;

private:
    friend class DatabasePool;
    std::shared_ptr<detail::ObservationState> m_state;
    bool m_finished = false;
    QString m_failure;
};

template <typename T>
class ValueObservation final : public Observation {
public:
    ~ValueObservation() override { detach(); }

    // The oldest value not yet taken.
    std::optional<T> takeValue()
    {
        if (m_values.empty())
            return std::nullopt;
        // Built in place: GCC 12 reports a moved-from T as maybe-uninitialized otherwise.
        std::optional<T> value(std::in_place, std::move(m_values.front()));
        m_values.pop_front();
        return value;
    }

    // Waits for the next value; none once the observation has finished. One waiter at a time.
    QCoro::Task<std::optional<T>> next()
    {
        struct Arrival {
            ValueObservation* self;
            bool await_ready() const { return !self->m_values.empty() || self->isFinished(); }
            void await_suspend(std::coroutine_handle<> waiter) { self->m_waiter = waiter; }
            void await_resume() const {}
        };
        co_await Arrival{this};
        co_return takeValue();
    }

    // Called from the fetching thread. A replacing value drops the ones not yet taken.
    void post(T value, bool replacing)
    {
        QMetaObject::invokeMethod(
            this,
            [this, replacing, value = std::move(value)]() mutable {
                if (replacing)
                    m_values.clear();
                m_values.push_back(std::move(value));
                emit updated();
                wakeWaiter();
            },
            Qt::QueuedConnection);
    }

private:
    std::deque<T> m_values;
};

} // namespace tessarin
