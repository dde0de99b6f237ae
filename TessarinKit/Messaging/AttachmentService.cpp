/*
 * Starts and ends the service and gives its operations their shared stop source, vault and clock.
 */
#include "TessarinKit/Messaging/AttachmentService.h"

#include "TessarinKit/Session/ChatSession.h"

#include <QFile>

namespace tessarin {

AttachmentService::AttachmentService(ChatSession& session, APIClient& api, ChatStore& store,
                                     std::shared_ptr<SessionClock> clock, QObject* parent)
    : QObject(parent), m_session(session), m_api(api), m_store(store), m_clock(std::move(clock))
{
}

AttachmentService::~AttachmentService()
{
    // Tokens already handed out keep the stop state alive, so transfers still see this request
    // after the source is gone.
    m_stop->request_stop();
    if (m_viewPump)
        m_viewPump->request_stop();
}

void AttachmentService::stopTransfers()
{
    // Transfers under way hold the old stop; later ones get a fresh one.
    m_stop->request_stop();
    // Replaced only after the request; the other way round, the new source would be stopped and
    // running transfers would go on.
    m_stop = std::make_shared<std::stop_source>();
}

void AttachmentService::removeScratchFiles(const QString& first, const QString& second)
{
    QFile::remove(first);
    QFile::remove(second);
}

const AttachmentVault& AttachmentService::vault() const
{
    return m_session.vault();
}

qint64 AttachmentService::now() const
{
    return m_clock->nowMillis();
}

} // namespace tessarin
