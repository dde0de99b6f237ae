// The login-and-connect attempt with its linear back-off.

#include "Tessarin/Model/AppModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "TessarinKit/API/APIError.h"

#include <QPointer>

namespace tessarin {

namespace {
// Failure k waits min(2k, 30) seconds.
std::chrono::seconds retryDelay(int failures)
{
    // Failure 1 waits 2 seconds and failure 14 waits 28; from failure 15 on the wait stays at 30.
    return std::chrono::seconds(std::min(2 * failures, 30));
}
} // namespace

// Replaces any attempt under way. The generation is renewed before it is passed on, so an older
// attempt still suspended in a login finds a mismatch when it resumes and stops.
void AppModel::connect()
{
    cancelTask(m_connectionAttempt);
    renewConnectionGeneration();
    setConnection(ChatConnectionState::connecting());
    TaskHandle task = newTask();
    m_connectionAttempt = task;
    runConnectionAttempt(task, m_connectionGeneration);
}

QCoro::Task<void> AppModel::runConnectionAttempt(TaskHandle task, QUuid generation)
{
    QPointer<AppModel> self(this);
    SessionEngine* session = m_session.get();
    std::shared_ptr<SessionClock> clock = m_clock;
    // Asked again after each suspension before the model is touched. The null check on self stands
    // before the generation is read, since the model may be gone by then.
    const auto current = [&] { return !task->isCancelled() && self && self->m_connectionGeneration == generation; };
    int failures = 0;
    while (current()) {
        std::exception_ptr failure;
        try {
            co_await session->login();
            if (!current())
                co_return;
            co_await session->connect();
        } catch (...) {
            // A handler cannot contain co_await, so the exception is kept and sorted out below,
            // where the second login can be awaited.
            failure = std::current_exception();
        }
        if (!failure) {
            // Only the attempt that is still current clears the handle; a superseded one would
            // drop its successor's. The connected state is not set here: it arrives as an engine
            // event in handle().
            if (current())
                self->m_connectionAttempt.reset();
            co_return;
        }
        QString description;
        bool revokedAnswer = false;
        try {
            std::rethrow_exception(failure);
        } catch (const APIClient::APIError& error) {
            revokedAnswer = error.isDeviceRevoked();
            description = error.description();
        } catch (const std::exception& error) {
            description = QString::fromUtf8(error.what());
        } catch (...) {
        }
        if (!current())
            co_return;
        if (revokedAnswer) {
            // One revoked answer is not enough to end the session. Unconfirmed, it counts as an
            // ordinary failure and goes through the same back-off.
            const bool confirmed = co_await revocationConfirmed(session);
            if (!current())
                co_return;
            if (confirmed) {
                self->handleSessionRevoked();
                co_return;
            }
            qCWarning(log::connection) << "Device removal not confirmed by a second login; retrying";
        }
        ++failures;
        self->setConnection(ChatConnectionState::waitingToReconnect(failures));
        qCDebug(log::connection).noquote() << "Login retry:" << privateValue(description);
        const bool slept = co_await clock->sleep(retryDelay(failures), task->token());
        if (!slept)
            co_return;
    }
}

} // namespace tessarin
