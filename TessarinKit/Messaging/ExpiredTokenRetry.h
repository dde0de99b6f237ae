#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>

namespace tessarin {

class ChatSession;

// One more try of a REST call after a fresh login when the token had expired:
//     ExpiredTokenRetry retry(session);
//     try { co_await call(); } catch (...) { retry.failed(); }
//     if (retry.needed()) {
//         co_await retry.recover(); // rethrows every failure but an expired token
//         co_await call();
//     }
// (No loop around the await: GCC 12 miscompiles leaving a loop right after an await in a try.)
// A session that ended while the call waited is not logged in again: recover() throws
// OperationCancelled then.
class ExpiredTokenRetry {
public:
    explicit ExpiredTokenRetry(ChatSession& session);
    void failed() { m_failure = std::current_exception(); }
    bool needed() const { return m_failure != nullptr; }
    QCoro::Task<void> recover();

private:
    QPointer<ChatSession> m_session;
    std::exception_ptr m_failure;
};

} // namespace tessarin
