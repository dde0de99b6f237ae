#include "TessarinKit/Messaging/ExpiredTokenRetry.h"

#include "TessarinKit/Session/ChatSession.h"

namespace tessarin {

QCoro::Task<void> ExpiredTokenRetry::recover()
{
    const std::exception_ptr failure = m_failure;
    const bool again = co_await m_session.reloginIfExpired(failure);
    if (!again)
        std::rethrow_exception(failure);
}

} // namespace tessarin
