#include "TessarinKit/Messaging/ExpiredTokenRetry.h"

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/Session/ChatSession.h"

namespace tessarin {

ExpiredTokenRetry::ExpiredTokenRetry(ChatSession& session)
    : m_session(&session)
{
}

QCoro::Task<void> ExpiredTokenRetry::recover()
{
    const std::exception_ptr failure = m_failure;
    // The failed call's answer may come after its session ended, and a login may outlast it.
    const QPointer<ChatSession> session = m_session;
    bool again = false;
    if (session)
        again = co_await session->reloginIfExpired(failure);
    if (!session)
        throw OperationCancelled();
    if (!again)
        std::rethrow_exception(failure);
}

} // namespace tessarin
