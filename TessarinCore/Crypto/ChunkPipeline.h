#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessarin {

// Hands filled buffers, in order, to consumers that each run on their own thread (hashing,
// writing), so that producing the next chunk overlaps with consuming the previous ones. A
// consumer's exception stops the pipeline and is rethrown to the producer.
class ChunkPipeline {
public:
    using Consumer = std::function<void(QByteArrayView)>;

    ChunkPipeline(std::vector<Consumer> consumers, qsizetype slotSize, int slotCount = 8);
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;
    // Stops and joins the consumers; what was not finished is dropped.
    ~ChunkPipeline();

    // A free buffer of slotSize bytes for the next chunk; waits while every slot is in use.
    char* nextSlot();
    // Publishes the first `size` bytes of the buffer from nextSlot().
    void submit(qsizetype size);
    // Waits until every consumer has taken every chunk; rethrows a consumer's exception.
    void finish();

private:
    struct Slot {
        QByteArray data;
        qsizetype size = 0;
    };

    void consume(std::size_t consumer);
    std::uint64_t slowestConsumer() const;
    void stop();

    std::vector<Consumer> m_consumers;
    std::vector<Slot> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_produced = 0;
    std::vector<std::uint64_t> m_consumed;
    bool m_stopping = false;
    std::exception_ptr m_error;
    std::vector<std::thread> m_threads;
};

} // namespace tessarin
