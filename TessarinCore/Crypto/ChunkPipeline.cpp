#include "TessarinCore/Crypto/ChunkPipeline.h"

#include <algorithm>

namespace tessarin {

ChunkPipeline::ChunkPipeline(std::vector<Consumer> consumers, qsizetype slotSize, int slotCount)
    : m_consumers(std::move(consumers)), m_slots(std::size_t(slotCount)), m_consumed(m_consumers.size(), 0)
{
    for (Slot& slot : m_slots)
        slot.data = QByteArray(slotSize, Qt::Uninitialized);
    for (std::size_t i = 0; i < m_consumers.size(); ++i)
        m_threads.emplace_back([this, i] { consume(i); });
}

ChunkPipeline::~ChunkPipeline()
{
    stop();
    for (Slot& slot : m_slots)
        slot.data.fill('\0');
}

std::uint64_t ChunkPipeline::slowestConsumer() const
{
    return m_consumed.empty() ? m_produced : *std::min_element(m_consumed.begin(), m_consumed.end());
}

char* ChunkPipeline::nextSlot()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_error || m_produced - slowestConsumer() < m_slots.size(); });
    if (m_error)
        std::rethrow_exception(m_error);
    return m_slots[m_produced % m_slots.size()].data.data();
}

void ChunkPipeline::submit(qsizetype size)
{
    {
        std::lock_guard lock(m_mutex);
        m_slots[m_produced % m_slots.size()].size = size;
        ++m_produced;
    }
    m_changed.notify_all();
}

void ChunkPipeline::finish()
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_error || slowestConsumer() == m_produced; });
    }
    stop();
    if (m_error)
        std::rethrow_exception(m_error);
}

void ChunkPipeline::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

void ChunkPipeline::consume(std::size_t consumer)
{
    for (;;) {
        const Slot* slot = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || m_error || m_consumed[consumer] < m_produced; });
            if (m_error || m_consumed[consumer] == m_produced)
                return;
            slot = &m_slots[m_consumed[consumer] % m_slots.size()];
        }
        try {
            m_consumers[consumer](QByteArrayView(slot->data.constData(), slot->size));
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_consumed[consumer];
        }
        m_changed.notify_all();
    }
}

} // namespace tessarin
