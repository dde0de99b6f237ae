#include "TessarinCore/KeyStore/OperationQueue.h"

#include <QTimer>

namespace tessarin {

void OperationQueue::release()
{
    if (m_waiters.empty() || !m_context) {
        m_busy = false;
        return;
    }
    // The turn passes straight to the next waiter; m_busy stays set.
    auto waiter = m_waiters.front();
    m_waiters.pop_front();
    QTimer::singleShot(0, m_context.data(), [waiter] { waiter.resume(); });
}

} // namespace tessarin
