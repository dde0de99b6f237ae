// Engine state, the event stream and the settings.

#include "TessarinKit/Session/ChatSession.h"

#include <QThreadPool>

namespace tessarin {

// Sets up and ends the session's shared state, hands its events to the application and counts its
// background work. The event stream is created by the first events() call and shared by later
// callers, while each BackgroundScope holds the work count up for its lifetime.
ChatSession::ChatSession(APIClient& api, ChatStore& store, KeyStore& keys, AttachmentVault vault,
                         Proto::Platform platform, std::shared_ptr<SessionClock> clock, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_store(store)
    , m_vault(std::move(vault))
    , m_keys(keys)
    , m_platform(platform)
    , m_clock(std::move(clock))
    , m_receiveCommits(std::make_unique<QThreadPool>())
{
    m_receiveCommits->setMaxThreadCount(1);
}

ChatSession::~ChatSession()
{
    // Owned background work ends with the session; tasks hold it only through a QPointer.
    for (auto* task : {&m_pump, &m_devicePlatformRepairTask, &m_prekeyRotationTask, &m_attachmentPump,
                       &m_accountSyncTask, &m_profileAssetTask, &m_accountSyncHeartbeat}) {
        // This only asks the task to stop and does not wait for it to end.
        if (*task)
            (*task)->request_stop();
    }
}

std::shared_ptr<SessionEventStream> ChatSession::events()
{
    if (!m_eventStream)
        m_eventStream = std::make_shared<SessionEventStream>();
    return m_eventStream;
}

ChatSession::BackgroundScope::BackgroundScope(ChatSession* session)
    : m_session(session)
{
    ++session->m_backgroundWork;
}

ChatSession::BackgroundScope::~BackgroundScope()
{
    // The QPointer is null once the session is destroyed, so a late scope touches nothing. With
    // two scopes open, the count goes 2, 1, 0 and only the last one signals.
    if (m_session && --m_session->m_backgroundWork == 0)
        Q_EMIT m_session->backgroundIdle();
}

void ChatSession::post(Event event)
{
    // Events posted before the first events() call are dropped, not queued.
    if (m_eventStream)
        m_eventStream->yield(std::move(event));
}

void ChatSession::setAutomaticDownloads(bool files, std::optional<qint64> maximumBytes, bool viewed)
{
    m_automaticFileDownloads = files;
    // A negative limit becomes 0, so -5 is stored as 0, while an absent limit stays absent.
    m_automaticFileMaximumBytes = maximumBytes ? std::optional<qint64>(std::max<qint64>(*maximumBytes, 0)) : std::nullopt;
    m_automaticViewedDownloads = viewed;
    if (m_connection)
        startAttachmentPump();
}

} // namespace tessarin
