#pragma once

#include "TessarinStorage/Database/Connection.h"
#include "TessarinStorage/Database/Observation.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tessarin {

// One database file in write-ahead-log mode: one writer connection that serialises every
// write, and up to `maximumReaders` reader connections, each read seeing one committed
// snapshot. Every connection runs the configuration's preparation step before first use.
// All members are safe to call from any thread.
class DatabasePool : public std::enable_shared_from_this<DatabasePool> {
public:
    struct Configuration {
        // Runs on every new connection before it is used (keying, pragmas).
        std::function<void(Connection&)> prepare;
        int maximumReaders = 5;
        // Once the write-ahead log holds this many pages after a commit, a reader copies it back
        // into the database in the background (the writer's own checkpoints, with their disk
        // syncs, would stall the commit that crosses the limit); past four times as many the
        // writer does it itself.
        int checkpointPages = 1000;
    };

    // Opens the writer (creating the file) and switches it to WAL. Throws DatabaseError.
    static std::shared_ptr<DatabasePool> open(const QString& path, Configuration configuration);
    ~DatabasePool();
    DatabasePool(const DatabasePool&) = delete;
    DatabasePool& operator=(const DatabasePool&) = delete;

    const QString& path() const { return m_path; }

    // Runs `work` on a reader inside one read transaction and returns its result.
    template <typename Work>
    auto read(Work&& work) -> std::invoke_result_t<Work&, Connection&>
    {
        return run(work, [this](const std::function<void(Connection&)>& body) { readImpl(body); });
    }

    // Runs `work` on the writer inside one immediate transaction: committed when it returns,
    // rolled back when it throws. Observers of the tables it wrote are told after the commit.
    template <typename Work>
    auto write(Work&& work) -> std::invoke_result_t<Work&, Connection&>
    {
        return run(work, [this](const std::function<void(Connection&)>& body) { writeImpl(body, Write::synced); });
    }

    // As write, for data the server still holds (a fetched feed page): the commit does not wait
    // for the disk. A power cut may lose the last such commits, a crash does not; the file stays
    // consistent either way, and the next synced commit makes them durable too.
    template <typename Work>
    auto writeUnsynced(Work&& work) -> std::invoke_result_t<Work&, Connection&>
    {
        return run(work, [this](const std::function<void(Connection&)>& body) { writeImpl(body, Write::unsynced); });
    }

    // As read, on the writer: for a small read that follows this pool's own writes. A commit
    // drops every reader's page cache (and with an encrypted file each page read again is
    // decrypted again); the writer keeps its cache across its own commits. Waits for a running
    // write and holds up the next one while it runs. `work` must not write.
    template <typename Work>
    auto readOnWriter(Work&& work) -> std::invoke_result_t<Work&, Connection&>
    {
        return run(work, [this](const std::function<void(Connection&)>& body) { writeImpl(body, Write::readOnly); });
    }

    // How many writes to `table` the writer made since the pool opened: each commit that wrote
    // it counts once, as does each bare write that touched it (also one that failed part way). A
    // rolled back write changed nothing and does not count. Read inside work on the writer, it
    // counts exactly the writes that work sees.
    quint64 writesTo(std::string_view table) const;

    // Runs `work` on the writer with no transaction around it (migrations manage their own).
    template <typename Work>
    auto writeWithoutTransaction(Work&& work) -> std::invoke_result_t<Work&, Connection&>
    {
        return run(work, [this](const std::function<void(Connection&)>& body) { writeImpl(body, Write::bare); });
    }

    // Starts a value observation of `query`, run again after each commit that wrote one of `tables`
    // (or, at the newestOnly pace, once more after any number of such commits during a fetch).
    template <typename T, typename Query>
    std::unique_ptr<ValueObservation<T>> observe(std::set<std::string> tables, Query query,
                                                 ObservationPace pace = ObservationPace::everyCommit)
    {
        auto observation = std::make_unique<ValueObservation<T>>();
        detail::ObservationState* state = observation->m_state.get();
        state->tables = std::move(tables);
        state->pace = pace;
        state->fetch = [state, query = std::move(query)](Connection& connection) {
            T value = query(connection);
            std::lock_guard lock(state->mutex);
            if (state->receiver && !state->ended)
                static_cast<ValueObservation<T>*>(state->receiver)
                    ->post(std::move(value), state->pace == ObservationPace::newestOnly);
        };
        registerObservation(observation->m_state);
        return observation;
    }

    // Told on the committing thread after each commit that wrote its table, and once when the pool
    // closes; never again once destroyed. For a thread that sleeps until there is work: it counts
    // the calls and compares counts, so a commit while it was busy is not missed.
    class CommitListener {
    public:
        ~CommitListener();
        CommitListener(const CommitListener&) = delete;
        CommitListener& operator=(const CommitListener&) = delete;

    private:
        friend class DatabasePool;
        CommitListener(std::weak_ptr<DatabasePool> pool, std::string table, std::function<void()> wake);
        std::weak_ptr<DatabasePool> m_pool;
        std::string m_table;
        std::function<void()> m_wake; // quick, and never uses the pool
    };
    [[nodiscard]] std::unique_ptr<CommitListener> listenForCommits(std::string table, std::function<void()> wake);

    // Ends every observation fed by this pool; they receive no further values.
    void endObservations();
    // Aborts the statements running on any connection (SQLITE_INTERRUPT).
    void interrupt();
    // Closes every connection; later reads and writes fail with DatabaseError::closed().
    // Connections in use close when their work returns. Throws when the writer cannot close.
    void close();

private:
    DatabasePool(QString path, Configuration configuration);

    template <typename Work, typename Runner>
    static auto run(Work& work, Runner&& runner) -> std::invoke_result_t<Work&, Connection&>
    {
        using Result = std::invoke_result_t<Work&, Connection&>;
        if constexpr (std::is_void_v<Result>) {
            runner([&work](Connection& c) { work(c); });
        } else {
            std::optional<Result> result;
            runner([&work, &result](Connection& c) { result.emplace(work(c)); });
            return std::move(*result);
        }
    }

    void readImpl(const std::function<void(Connection&)>& body);
    enum class Write { synced, unsynced, bare, readOnly };
    void writeImpl(const std::function<void(Connection&)>& body, Write mode);
    std::unique_ptr<Connection> openConnection();
    void replaceWriter();
    // Hands the writer's checkpoints to checkpointInBackground.
    void watchLog(Connection& writer);
    static int logGrew(void* pool, struct sqlite3* db, const char* name, int pages);
    void checkpointInBackground();
    std::unique_ptr<Connection> takeReader();
    // A reader that is not reusable (stuck in a transaction) is closed.
    void returnReader(std::unique_ptr<Connection> reader, bool reusable);
    void registerObservation(const std::shared_ptr<detail::ObservationState>& state);
    void notifyObservers(const std::set<std::string>& written);
    // Every listener when `written` is empty (the pool closed).
    void tellListeners(const std::set<std::string>& written);
    void schedule(const std::shared_ptr<detail::ObservationState>& state);
    static void drain(std::weak_ptr<DatabasePool> pool, std::shared_ptr<detail::ObservationState> state);

    const QString m_path;
    Configuration m_configuration;

    std::mutex m_writerMutex; // held for the whole of a write
    std::unique_ptr<Connection> m_writer;
    // The writer's own sync setting while it runs unsynced writes at NORMAL; empty otherwise.
    std::optional<qint64> m_syncedSetting;
    // Counted while the writer is held, so that no other write comes between a write and its count.
    void countWrites(const std::set<std::string>& written);
    mutable std::mutex m_writeCountsMutex;
    std::map<std::string, quint64, std::less<>> m_writeCounts;

    std::mutex m_readersMutex; // guards everything below it, and the writer's address
    std::condition_variable m_readerReturned;
    Connection* m_writerForInterrupt = nullptr;
    std::vector<std::unique_ptr<Connection>> m_idleReaders;
    std::vector<Connection*> m_busyReaders;
    int m_openReaders = 0;
    bool m_closed = false;

    std::atomic<bool> m_checkpointRunning = false;

    std::mutex m_observersMutex;
    std::vector<std::weak_ptr<detail::ObservationState>> m_observers;

    std::mutex m_listenersMutex; // held while listeners are told, so one destroyed is never told after
    std::vector<CommitListener*> m_listeners;
    bool m_listenersClosed = false;
};

} // namespace tessarin
