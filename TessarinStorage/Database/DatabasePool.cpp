#include "TessarinStorage/Database/DatabasePool.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"

#include <QThreadPool>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace tessarin {

namespace {
// Ends a failed transaction. Returns false when the connection is still inside one (the
// rollback itself was interrupted or failed twice); such a connection must not be reused.
bool rollbackQuietly(Connection& connection)
{
    for (int attempt = 0; attempt < 2 && connection.isInTransaction(); ++attempt) {
        try {
            connection.execute("ROLLBACK");
        } catch (const DatabaseError&) {
        }
    }
    return !connection.isInTransaction();
}
} // namespace

std::shared_ptr<DatabasePool> DatabasePool::open(const QString& path, Configuration configuration)
{
    std::shared_ptr<DatabasePool> pool(new DatabasePool(path, std::move(configuration)));
    auto writer = pool->openConnection();
    // The journal mode lives in the file; readers then see it too.
    writer->fetchValue<QString>("PRAGMA journal_mode = WAL");
    pool->watchLog(*writer);
    pool->m_writerForInterrupt = writer.get();
    pool->m_writer = std::move(writer);
    return pool;
}

DatabasePool::DatabasePool(QString path, Configuration configuration)
    : m_path(std::move(path)), m_configuration(std::move(configuration))
{
}

DatabasePool::~DatabasePool() { endObservations(); }

std::unique_ptr<Connection> DatabasePool::openConnection()
{
    auto connection = Connection::open(m_path);
    if (m_configuration.prepare)
        m_configuration.prepare(*connection);
    return connection;
}

void DatabasePool::readImpl(const std::function<void(Connection&)>& body)
{
    std::unique_ptr<Connection> reader = takeReader();
    try {
        reader->execute("BEGIN DEFERRED");
        body(*reader);
        reader->execute("COMMIT");
    } catch (...) {
        const bool reusable = rollbackQuietly(*reader);
        returnReader(std::move(reader), reusable);
        throw;
    }
    returnReader(std::move(reader), true);
}

std::unique_ptr<Connection> DatabasePool::takeReader()
{
    std::unique_lock lock(m_readersMutex);
    for (;;) {
        if (m_closed)
            throw DatabaseError::closed();
        if (!m_idleReaders.empty()) {
            auto reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            m_busyReaders.push_back(reader.get());
            return reader;
        }
        if (m_openReaders < std::max(1, m_configuration.maximumReaders)) {
            ++m_openReaders;
            lock.unlock();
            std::unique_ptr<Connection> reader;
            try {
                reader = openConnection();
                reader->execute("PRAGMA query_only = ON");
            } catch (...) {
                lock.lock();
                --m_openReaders;
                m_readerReturned.notify_one();
                throw;
            }
            lock.lock();
            m_busyReaders.push_back(reader.get());
            return reader;
        }
        m_readerReturned.wait(lock);
    }
}

void DatabasePool::returnReader(std::unique_ptr<Connection> reader, bool reusable)
{
    std::lock_guard lock(m_readersMutex);
    std::erase(m_busyReaders, reader.get());
    if (!reusable || m_closed) {
        // Closed before it is counted out, which close() waits for: the last connection to close
        // removes the write-ahead log by its path, by then perhaps another database's.
        reader.reset();
        --m_openReaders;
        m_readerReturned.notify_all();
        return;
    }
    m_idleReaders.push_back(std::move(reader));
    m_readerReturned.notify_one();
}

void DatabasePool::writeImpl(const std::function<void(Connection&)>& body, Write mode)
{
    std::set<std::string> written;
    {
        std::lock_guard lock(m_writerMutex);
        if (!m_writer)
            throw DatabaseError::closed();
        m_writer->takeWrittenTables();
        // Feed pages come as runs of unsynced writes (with reads between them): the writer stays
        // at NORMAL for the whole run and gets its setting back before any other write, or is
        // replaced by a fresh one (which starts at the default).
        if (mode == Write::unsynced && !m_syncedSetting) {
            m_syncedSetting = m_writer->fetchValue<qint64>("PRAGMA synchronous").value_or(2);
            m_writer->execute("PRAGMA synchronous = NORMAL");
        } else if (mode != Write::unsynced && mode != Write::readOnly && m_syncedSetting) {
            const qint64 setting = *std::exchange(m_syncedSetting, std::nullopt);
            try {
                m_writer->execute("PRAGMA synchronous = " + std::to_string(setting));
            } catch (const DatabaseError&) {
                replaceWriter();
                if (!m_writer)
                    throw DatabaseError::closed();
            }
        }
        Connection& writer = *m_writer;
        if (mode == Write::bare) {
            // Each statement commits by itself: what ran before a failure counts too.
            try {
                body(writer);
            } catch (...) {
                countWrites(writer.takeWrittenTables());
                throw;
            }
            countWrites(writer.takeWrittenTables());
            return;
        }
        try {
            writer.execute(mode == Write::readOnly ? "BEGIN DEFERRED" : "BEGIN IMMEDIATE");
            body(writer);
            writer.execute("COMMIT");
        } catch (...) {
            if (!rollbackQuietly(writer))
                replaceWriter();
            else
                writer.takeWrittenTables();
            throw;
        }
        written = writer.takeWrittenTables();
        countWrites(written);
    }
    if (!written.empty()) {
        tellListeners(written);
        notifyObservers(written);
    }
}

void DatabasePool::countWrites(const std::set<std::string>& written)
{
    if (written.empty())
        return;
    std::lock_guard lock(m_writeCountsMutex);
    for (const std::string& table : written)
        ++m_writeCounts[table];
}

quint64 DatabasePool::writesTo(std::string_view table) const
{
    std::lock_guard lock(m_writeCountsMutex);
    const auto found = m_writeCounts.find(table);
    return found != m_writeCounts.end() ? found->second : 0;
}

void DatabasePool::replaceWriter()
{
    // Called with m_writerMutex held. A writer stuck in a transaction would block every later write.
    std::unique_ptr<Connection> fresh;
    try {
        fresh = openConnection();
    } catch (const DatabaseError&) {
    }
    m_syncedSetting.reset();
    if (fresh)
        watchLog(*fresh);
    std::lock_guard lock(m_readersMutex);
    m_writerForInterrupt = fresh.get();
    m_writer = std::move(fresh); // none: later writes fail as on a closed pool
}

void DatabasePool::watchLog(Connection& writer)
{
    // Replaces the writer's automatic checkpoint.
    sqlite3_wal_hook(writer.handle(), &DatabasePool::logGrew, this);
}

int DatabasePool::logGrew(void* pool, sqlite3* db, const char* name, int pages)
{
    auto* self = static_cast<DatabasePool*>(pool);
    const int limit = self->m_configuration.checkpointPages;
    // A background checkpoint copies only what was written before it began: under a long run of
    // commits the log would keep growing, so past four times the limit the writer catches up.
    if (pages >= 4 * limit)
        sqlite3_wal_checkpoint(db, name);
    else if (pages >= limit)
        self->checkpointInBackground();
    return SQLITE_OK;
}

void DatabasePool::checkpointInBackground()
{
    if (m_checkpointRunning.exchange(true))
        return;
    std::weak_ptr<DatabasePool> weakPool = weak_from_this();
    QThreadPool::globalInstance()->start([weakPool] {
        auto pool = weakPool.lock();
        if (!pool)
            return;
        std::unique_ptr<Connection> reader;
        try {
            reader = pool->takeReader();
        } catch (const DatabaseError&) {
            pool->m_checkpointRunning = false; // closed meanwhile
            return;
        }
        // Passive: it copies what no reader still needs and waits for no one; a log it cannot
        // finish is taken up again after a later commit.
        int rc = SQLITE_OK;
        try {
            // A connection that has read nothing yet has not opened the log, and would skip it.
            reader->execute("PRAGMA schema_version");
            rc = sqlite3_wal_checkpoint_v2(reader->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        } catch (const DatabaseError& error) {
            rc = error.code();
        }
        const bool reusable = !reader->isInTransaction();
        pool->returnReader(std::move(reader), reusable);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_INTERRUPT)
            qCWarning(log::store) << "checkpoint failed:" << rc;
        pool->m_checkpointRunning = false;
    });
}

void DatabasePool::interrupt()
{
    std::lock_guard lock(m_readersMutex);
    if (m_writerForInterrupt)
        m_writerForInterrupt->interrupt();
    for (Connection* reader : m_busyReaders)
        reader->interrupt();
}

void DatabasePool::close()
{
    endObservations();
    {
        std::lock_guard lock(m_listenersMutex);
        m_listenersClosed = true;
    }
    {
        std::unique_lock lock(m_readersMutex);
        m_closed = true;
        m_openReaders -= int(m_idleReaders.size());
        m_idleReaders.clear();
        m_readerReturned.notify_all();
        // Readers in use close as their work returns; the files may be removed once this returns.
        for (Connection* reader : m_busyReaders)
            reader->interrupt();
        m_readerReturned.wait(lock, [this] { return m_openReaders == 0; });
    }
    // Listeners look again and find the pool closed.
    tellListeners({});
    std::lock_guard writerLock(m_writerMutex);
    if (!m_writer)
        return;
    {
        std::lock_guard lock(m_readersMutex);
        m_writerForInterrupt = nullptr;
    }
    m_writer.reset();
}

DatabasePool::CommitListener::CommitListener(std::weak_ptr<DatabasePool> pool, std::string table,
                                             std::function<void()> wake)
    : m_pool(std::move(pool)), m_table(std::move(table)), m_wake(std::move(wake))
{
}

DatabasePool::CommitListener::~CommitListener()
{
    if (auto pool = m_pool.lock()) {
        std::lock_guard lock(pool->m_listenersMutex);
        std::erase(pool->m_listeners, this);
    }
}

std::unique_ptr<DatabasePool::CommitListener> DatabasePool::listenForCommits(std::string table,
                                                                            std::function<void()> wake)
{
    std::unique_ptr<CommitListener> listener(new CommitListener(weak_from_this(), std::move(table), std::move(wake)));
    std::lock_guard lock(m_listenersMutex);
    m_listeners.push_back(listener.get());
    if (m_listenersClosed)
        listener->m_wake(); // closed already: its first look finds out
    return listener;
}

void DatabasePool::tellListeners(const std::set<std::string>& written)
{
    std::lock_guard lock(m_listenersMutex);
    for (CommitListener* listener : m_listeners) {
        if (written.empty() || written.contains(listener->m_table))
            listener->m_wake();
    }
}

void DatabasePool::registerObservation(const std::shared_ptr<detail::ObservationState>& state)
{
    {
        std::lock_guard lock(m_observersMutex);
        std::erase_if(m_observers, [](const auto& weak) { return weak.expired(); });
        m_observers.push_back(state);
    }
    schedule(state); // the current value
}

void DatabasePool::notifyObservers(const std::set<std::string>& written)
{
    std::vector<std::shared_ptr<detail::ObservationState>> touched;
    {
        std::lock_guard lock(m_observersMutex);
        for (const auto& weak : m_observers) {
            auto state = weak.lock();
            if (!state)
                continue;
            const bool reads = std::any_of(state->tables.begin(), state->tables.end(),
                                           [&](const std::string& table) { return written.contains(table); });
            if (reads)
                touched.push_back(std::move(state));
        }
    }
    for (const auto& state : touched)
        schedule(state);
}

void DatabasePool::schedule(const std::shared_ptr<detail::ObservationState>& state)
{
    {
        std::lock_guard lock(state->mutex);
        if (state->ended)
            return;
        // A fetch that has not started yet reads every commit before it, so the newest-only pace
        // needs no second one.
        if (state->pace == ObservationPace::newestOnly)
            state->pending = 1;
        else
            ++state->pending;
        if (state->running)
            return;
        state->running = true;
    }
    std::weak_ptr<DatabasePool> pool = weak_from_this();
    QThreadPool::globalInstance()->start([pool, state] { drain(pool, state); });
}

// The pending fetches, in order, never two at once for one observation.
void DatabasePool::drain(std::weak_ptr<DatabasePool> weakPool, std::shared_ptr<detail::ObservationState> state)
{
    for (;;) {
        {
            std::lock_guard lock(state->mutex);
            if (state->ended || state->pending == 0) {
                state->running = false;
                return;
            }
            --state->pending;
        }
        auto pool = weakPool.lock();
        if (!pool)
            break;
        try {
            pool->read(state->fetch);
        } catch (const std::exception& failure) {
            qCWarning(log::store) << "observation ended:" << privateValue(QString::fromUtf8(failure.what()));
            const QString text = QString::fromUtf8(failure.what());
            std::lock_guard lock(state->mutex);
            state->ended = true;
            state->running = false;
            if (Observation* receiver = state->receiver)
                QMetaObject::invokeMethod(receiver, [receiver, text] { receiver->finish(text); },
                                          Qt::QueuedConnection);
            return;
        }
    }
    std::lock_guard lock(state->mutex);
    state->running = false;
}

void DatabasePool::endObservations()
{
    std::vector<std::weak_ptr<detail::ObservationState>> observers;
    {
        std::lock_guard lock(m_observersMutex);
        observers.swap(m_observers);
    }
    for (const auto& weak : observers) {
        auto state = weak.lock();
        if (!state)
            continue;
        std::lock_guard lock(state->mutex);
        state->ended = true;
        if (Observation* receiver = state->receiver)
            QMetaObject::invokeMethod(receiver, [receiver] { receiver->finish(QString()); }, Qt::QueuedConnection);
    }
}

} // namespace tessarin
