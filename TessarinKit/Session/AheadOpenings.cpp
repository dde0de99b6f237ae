/*
 * Cuts a burst into numbered runs, each with a promise whose future exists before any work starts;
 * openNext claims the next run through an atomic counter, so several threads can call it without a
 * lock.
 */
#include "TessarinKit/Session/AheadOpenings.h"

#include "TessarinKit/Session/EnvelopeOpener.h"

namespace tessarin {

AheadOpenings::AheadOpenings(QList<Frame::Deliver> deliveries, const ChatStore& store, DeviceID device,
                             QHash<std::uint32_t, crypto::X25519PrivateKey> prekeys)
    : m_deliveries(std::move(deliveries)), m_store(store), m_device(std::move(device)), m_prekeys(std::move(prekeys))
{
    // Rounds up: 33 deliveries give (33 + 15) / 16 = 3 runs, the last with one envelope.
    const std::size_t count = std::size_t((m_deliveries.size() + runLength - 1) / runLength);
    m_promises.resize(count);
    for (QPromise<Run>& promise : m_promises) {
        promise.start();
        m_runs.push_back(promise.future());
    }
}

bool AheadOpenings::openNext()
{
    const std::size_t index = m_next++;
    if (index >= m_promises.size())
        return false;
    Run opened;
    try {
        EnvelopeOpener opener(m_store, m_device, m_prekeys);
        const qsizetype first = qsizetype(index) * runLength;
        const qsizetype end = std::min(m_deliveries.size(), first + runLength);
        for (qsizetype i = first; i < end; ++i)
            opened.push_back(opener.open(m_deliveries[i].envelope, m_deliveries[i].envID));
    } catch (...) {
        // Left unopened: the pipeline does the work itself.
        opened.clear();
    }
    // A failed run still delivers a result, an empty one, so whoever waits on its future is
    // released.
    m_promises[index].addResult(std::move(opened));
    m_promises[index].finish();
    return true;
}

} // namespace tessarin
