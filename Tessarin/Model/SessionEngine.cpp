#include "Tessarin/Model/SessionEngine.h"

#include "Tessarin/Model/SessionServiceErrors.h"

#include <QCoro/QCoroTimer>

namespace tessarin {

// Engines without voice messages say so after the first suspension, never before.
QCoro::Task<void> SessionEngine::sendVoice(std::optional<UserID>, std::optional<ConversationID>, QString, qint64,
                                           QByteArray)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw ServiceUnavailableError(QStringLiteral("sendVoice"));
}

} // namespace tessarin
