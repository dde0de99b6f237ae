// Voice messages through the session's attachment service. Apart from ChatSessionEngine.cpp,
// whose stand-in error types would clash with the service's own.

#include "Tessarin/Model/ChatSessionEngine.h"

#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Session/ChatSession.h"

namespace tessarin {

QCoro::Task<void> ChatSessionEngine::sendVoice(std::optional<UserID> peer, std::optional<ConversationID> group,
                                                QString path, qint64 durationMs, QByteArray waveform)
{
    QCoro::Task<MessageID> sending =
        m_session->attachments().sendVoice(peer, group, std::move(path), durationMs, std::move(waveform));
    co_await std::move(sending);
}

} // namespace tessarin
