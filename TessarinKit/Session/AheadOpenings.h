#pragma once

#include "Platform/Crypto/X25519.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Envelope.h"
#include "TessarinCore/Protocol/Frame.h"
#include "TessarinKit/Session/OpenedEnvelope.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPromise>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessarin {

class ChatStore;

// A burst's envelopes opened ahead of the receive pipeline in short runs, in delivery order.
// Pool threads take the runs one after another, and so does the pipeline's own thread when the
// run it needs next has not been taken yet, rather than wait. Safe on any thread; shared by
// whoever works on it.
class AheadOpenings {
public:
    using Run = std::vector<std::optional<OpenedEnvelope>>;
    // Envelopes opened in one go.
    static constexpr qsizetype runLength = 16;

    AheadOpenings(QList<Frame::Deliver> deliveries, const ChatStore& store, DeviceID device,
                  QHash<std::uint32_t, crypto::X25519PrivateKey> prekeys);

    std::size_t runCount() const { return m_runs.size(); }
    // Opens the next untaken run on the calling thread; false when every run is taken.
    bool openNext();
    // Leaves the runs no one has taken unopened (their futures end cancelled).
    void stop() { m_next = m_promises.size(); }
    // Ready once run `index` is open; its result holds one entry per envelope of the run.
    QFuture<Run> run(std::size_t index) const { return m_runs[index]; }

private:
    const QList<Frame::Deliver> m_deliveries;
    const ChatStore& m_store;
    const DeviceID m_device;
    const QHash<std::uint32_t, crypto::X25519PrivateKey> m_prekeys;
    std::vector<QPromise<Run>> m_promises;
    std::vector<QFuture<Run>> m_runs;
    std::atomic<std::size_t> m_next = 0;
};

} // namespace tessarin
