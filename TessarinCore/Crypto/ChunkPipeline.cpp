#include "TessarinCore/Crypto/ChunkPipeline.h"

#include <QByteArray>

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace tessarin {

namespace {

// Enough buffers that the workers run ahead while the slowest sink (hashing) drains the queue.
constexpr std::uint32_t ringSize = 8;

// The calling thread and the sinks need cores of their own; past three workers the in-order
// sinks are the ceiling anyway.
int workerCount(std::uint32_t chunks)
{
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores - 2, 1, int(std::min<std::uint32_t>(chunks, 3)));
}

// One chunk buffer; `used` is how far it was ever written, which is what wiping must clear.
struct Buffer {
    QByteArray bytes;
    qsizetype size = 0;
    qsizetype used = 0;
    bool ready = false;           // transformed (or failed) and waiting for the sinks
    std::exception_ptr error;     // the chunk's own failure, reported when the sinks reach it
    std::size_t sinksArrived = 0; // sinks that have reached the failed chunk

    void wipe()
    {
        if (used > 0)
            sodium_memzero(bytes.data(), size_t(used));
        used = 0;
    }
};

// The threads and shared state of one run. Everything below the mutex is guarded by it; a
// buffer's bytes belong to whichever stage holds its chunk, which the counters decide.
class Run {
public:
    Run(const ChunkPipeline::Transform& transform, const std::vector<ChunkPipeline::Sink>& sinks,
        qsizetype bufferSize, std::uint32_t buffers)
        : m_transform(transform), m_sinks(sinks), m_buffers(buffers), m_sunk(sinks.size(), 0)
    {
        for (Buffer& buffer : m_buffers)
            buffer.bytes = QByteArray(bufferSize, Qt::Uninitialized);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    ~Run()
    {
        stop();
        for (Buffer& buffer : m_buffers)
            buffer.wipe();
    }

    void start(int workers)
    {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { work(); });
        for (std::size_t i = 0; i < m_sinks.size(); ++i)
            m_threads.emplace_back([this, i] { sink(i); });
    }

    // The buffer of the next chunk, once every sink is done with its previous chunk.
    char* nextBuffer()
    {
        std::unique_lock lock(m_mutex);
        m_bufferFreed.wait(lock, [this] { return m_error || m_filled - slowestSink() < m_buffers.size(); });
        if (m_error)
            std::rethrow_exception(m_error);
        Buffer& buffer = bufferOf(m_filled);
        // Whatever the fill leaves there, even when it fails halfway, is wiped at the end.
        buffer.used = buffer.bytes.size();
        return buffer.bytes.data();
    }

    void publish(qsizetype size, std::exception_ptr error = {})
    {
        {
            std::lock_guard lock(m_mutex);
            Buffer& buffer = bufferOf(m_filled);
            buffer.size = size;
            buffer.ready = false;
            buffer.error = std::move(error);
            buffer.sinksArrived = 0;
            ++m_filled;
        }
        m_workAvailable.notify_one();
    }

    // Waits until every published chunk has passed every sink, stops, and rethrows the first error.
    void finish()
    {
        {
            std::unique_lock lock(m_mutex);
            m_bufferFreed.wait(lock, [this] { return m_error || slowestSink() == m_filled; });
        }
        stop();
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    Buffer& bufferOf(std::uint64_t chunk) { return m_buffers[std::size_t(chunk % m_buffers.size())]; }

    std::uint64_t slowestSink() const { return *std::min_element(m_sunk.begin(), m_sunk.end()); }

    bool ending() const { return m_stopping || m_error; }

    void fail(std::unique_lock<std::mutex>& lock, std::exception_ptr error)
    {
        if (!m_error)
            m_error = std::move(error);
        lock.unlock();
        m_workAvailable.notify_all();
        m_chunkReady.notify_all();
        m_bufferFreed.notify_all();
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_workAvailable.notify_all();
        m_chunkReady.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_workAvailable.wait(lock, [this] { return ending() || m_claimed < m_filled; });
            if (ending())
                return;
            const std::uint64_t chunk = m_claimed++;
            Buffer& buffer = bufferOf(chunk);
            if (!buffer.error) {
                const qsizetype size = buffer.size;
                lock.unlock();
                qsizetype transformed = 0;
                std::exception_ptr error;
                try {
                    transformed = m_transform(std::uint32_t(chunk), buffer.bytes.data(), size);
                } catch (...) {
                    error = std::current_exception();
                }
                lock.lock();
                buffer.size = transformed;
                buffer.error = std::move(error);
            }
            buffer.ready = true;
            m_chunkReady.notify_all();
        }
    }

    void sink(std::size_t which)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_chunkReady.wait(lock, [&] {
                return ending() || (m_sunk[which] < m_filled && bufferOf(m_sunk[which]).ready);
            });
            if (ending())
                return;
            Buffer& buffer = bufferOf(m_sunk[which]);
            if (buffer.error) {
                // Only the last sink to get here reports it: the others may still fail on an
                // earlier chunk, and that error comes first.
                if (++buffer.sinksArrived == m_sinks.size())
                    return fail(lock, buffer.error);
                m_chunkReady.wait(lock, [this] { return ending(); });
                return;
            }
            const QByteArrayView chunk(buffer.bytes.constData(), buffer.size);
            lock.unlock();
            try {
                m_sinks[which](chunk);
            } catch (...) {
                lock.lock();
                return fail(lock, std::current_exception());
            }
            lock.lock();
            ++m_sunk[which];
            m_bufferFreed.notify_one();
        }
    }

    const ChunkPipeline::Transform& m_transform;
    const std::vector<ChunkPipeline::Sink>& m_sinks;
    std::vector<Buffer> m_buffers;
    std::vector<std::thread> m_threads;

    std::mutex m_mutex;
    std::condition_variable m_workAvailable; // workers wait for published chunks
    std::condition_variable m_chunkReady;    // sinks wait for transformed chunks
    std::condition_variable m_bufferFreed;   // the calling thread waits for the sinks
    std::uint64_t m_filled = 0;              // chunks published by the calling thread
    std::uint64_t m_claimed = 0;             // chunks taken by a worker
    std::vector<std::uint64_t> m_sunk;       // chunks each sink has finished
    bool m_stopping = false;
    std::exception_ptr m_error;
};

} // namespace

ChunkPipeline::ChunkPipeline(Fill fill, Transform transform, std::vector<Sink> sinks, qsizetype bufferSize)
    : m_fill(std::move(fill)), m_transform(std::move(transform)), m_sinks(std::move(sinks)), m_bufferSize(bufferSize)
{
    Q_ASSERT(!m_sinks.empty());
}

void ChunkPipeline::run(std::uint32_t chunks)
{
    if (chunks == 0)
        return;
    if (chunks == 1) {
        // Nothing to overlap with: threads would only cost.
        Buffer buffer;
        buffer.bytes = QByteArray(m_bufferSize, Qt::Uninitialized);
        struct Wipe {
            Buffer& buffer;
            ~Wipe() { buffer.wipe(); }
        } wipe{buffer};
        buffer.used = m_bufferSize;
        const qsizetype filled = m_fill(0, buffer.bytes.data());
        buffer.used = filled;
        const qsizetype size = m_transform(0, buffer.bytes.data(), filled);
        buffer.used = std::max(filled, size);
        for (const Sink& sink : m_sinks)
            sink(QByteArrayView(buffer.bytes.constData(), size));
        return;
    }

    Run run(m_transform, m_sinks, m_bufferSize, std::min(chunks, ringSize));
    run.start(workerCount(chunks));
    for (std::uint32_t index = 0; index < chunks; ++index) {
        char* buffer = run.nextBuffer();
        qsizetype size = 0;
        try {
            size = m_fill(index, buffer);
        } catch (...) {
            // Counts as this chunk's error: earlier chunks may still fail first.
            run.publish(0, std::current_exception());
            break;
        }
        run.publish(size);
    }
    run.finish();
}

} // namespace tessarin
