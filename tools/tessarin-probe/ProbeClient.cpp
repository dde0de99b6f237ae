/*
 * Runs one chat client without a user interface and prints what happens to it. Apart from
 * registration and linking, activate() comes first: it starts pumpEvents(), which turns session
 * events into output and wakes m_progress, then logs in and connects. drainOutbox() and shutdown()
 * sleep on m_progress and test their condition again after each wake-up, so a change they wait for
 * needs a wakeAll() where it happens. shutdown() ends the session before the store is closed.
 */
#include "tools/tessarin-probe/ProbeClient.h"

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/DeviceLink/DeviceLinkService.h"
#include "TessarinKit/Sync/AccountSyncService.h"
#include "TessarinKit/Messaging/AttachmentService.h"

#include "tools/tessarin-probe/ProbeOutput.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace tessarin::probe {

namespace {
constexpr double requestTimeoutSeconds = 20;
constexpr auto backgroundStopTimeout = std::chrono::seconds(20);

QString inFolder(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}
} // namespace

// Members are built in the order the class declares them: m_options first, so the others read the
// stored copy and not the moved-from parameter, and m_session after the API, store and keys it is
// given. Destruction runs in reverse.
ProbeClient::ProbeClient(Options options)
    : m_options(std::move(options))
    , m_keys(m_options.keychain, KeyStore::defaultService())
    , m_store(inFolder(m_options.dataFolder, QStringLiteral("chat.db")))
    , m_api(APIClient::Configuration{m_options.serverURL, requestTimeoutSeconds})
    , m_session(m_api, m_store, m_keys, AttachmentVault(inFolder(m_options.dataFolder, QStringLiteral("Attachments"))),
                Proto::Platform::macOS)
{
    // "connected" means the socket is up, not only started.
    QObject::connect(&m_session, &ChatSession::connectionOpened, [this] {
        output::connected();
        m_progress.wakeAll();
    });
}

ProbeClient::~ProbeClient()
{
    m_store.close();
}

QCoro::Task<void> ProbeClient::registerAccount(QString nickname)
{
    co_await m_session.registerAccount(m_options.inviteCode, nickname, m_options.serverURL);
    const LocalIdentity identity = *m_session.currentIdentity();
    output::registered(identity.userID, identity.deviceID);
}

QCoro::Task<void> ProbeClient::activate()
{
    const bool restored = co_await m_session.restore();
    if (!restored)
        throw std::runtime_error("no account is stored in the data folder");
    // What the application does on every activation: a message stored without its sealed
    // envelope (the process ended in between) can never go out, so it shows as failed.
    m_store.failStalePendingMessages();
    // Scratch files of a process that ended midway (sealed or opened blobs) go, as at start-up.
    m_session.vault().clearScratch();
    // Started without co_await: the pump ends only with the event stream, so waiting for it here
    // would keep login() from running.
    pumpEvents(m_session.events());
    co_await m_session.login();
    co_await m_session.connect();
    output::ready(m_session.currentIdentity()->userID);
}

QCoro::Task<void> ProbeClient::linkAsNewDevice()
{
    // Applies to each of the two waits on its own, so together they may take 600 + 600 = 1200
    // seconds.
    constexpr double waitSeconds = 600;
    DeviceLinkService& link = m_session.deviceLink();
    DeviceLinkSession::Attempt attempt = co_await link.makeLinkOffer();
    output::linkOffer(attempt.offer.qrString());
    const QString code = co_await link.awaitLinkHello(attempt, waitSeconds);
    output::linkCode(code);
    const QByteArray payload = co_await link.awaitLinkAuthorization(attempt, waitSeconds);
    const qint64 imported = co_await link.importLinkPayload(attempt, payload);
    output::linked(m_session.currentIdentity()->userID, imported);
}

QCoro::Task<bool> ProbeClient::authorizeLink(QString qr, std::function<QCoro::Task<QString>()> confirmCode,
                                             std::optional<int> historyDays)
{
    const bool restored = co_await m_session.restore();
    if (!restored)
        throw std::runtime_error("no account is stored in the data folder");
    co_await m_session.login();
    DeviceLinkService& link = m_session.deviceLink();
    DeviceLinkSession::Authorization authorization = co_await link.acceptLinkOffer(qr);
    output::linkCode(authorization.code());
    const QString typed = co_await confirmCode();
    // Trimmed, so blanks around the typed code don't matter. On a mismatch the return comes before
    // confirmCode() and sendLinkPayload().
    if (typed.trimmed() != authorization.code())
        co_return false;
    authorization.confirmCode();
    const qint64 packed = co_await link.sendLinkPayload(authorization, Proto::Platform::macOS, historyDays);
    output::linkSent(packed);
    co_return true;
}

QCoro::Task<void> ProbeClient::pinConversation(UserID peer)
{
    const ConversationID conversation = Conversation::directID(m_session.currentIdentity()->userID, peer);
    co_await m_session.accountSync().setConversationPinned(conversation, true);
    output::pinned();
}

QCoro::Task<void> ProbeClient::syncAccount()
{
    constexpr int maxRounds = 20;
    qint64 applied = 0;
    for (int round = 0; round < maxRounds; ++round) {
        // A round that leaves the cursor where it was brought nothing new. With the cursor going
        // 40, 55, 55, the second round ends the loop; the limit of 20 stops a cursor that keeps
        // moving.
        const qint64 cursor = m_store.syncCursor();
        applied += co_await m_session.accountSync().runAccountSyncRound();
        if (m_store.syncCursor() == cursor)
            break;
    }
    output::synced(applied);
}

// Takes the shared pointer by value, so the coroutine keeps the stream alive while it is
// suspended. QCoro runs a task at once up to its first suspension, so m_pumping is set before the
// caller goes on.
QCoro::Task<void> ProbeClient::pumpEvents(std::shared_ptr<SessionEventStream> events)
{
    m_pumping = true;
    while (std::optional<SessionEvent> event = co_await events->next()) {
        if (const auto* received = std::get_if<SessionEvents::MessageReceived>(&*event)) {
            output::received(received->record);
            // Not awaited, so a long download doesn't hold up the next events. saveAttachments()
            // has its own copy of the record, because `event` is replaced while it may still be
            // running.
            if (received->record.kind != QLatin1String("text"))
                saveAttachments(received->record);
        } else if (const auto* accepted = std::get_if<SessionEvents::MessageAccepted>(&*event)) {
            output::accepted(accepted->messageID, accepted->envID);
            m_progress.wakeAll();
        } else if (std::holds_alternative<SessionEvents::SessionRevoked>(*event)) {
            output::revoked();
            if (m_options.onRevoked)
                m_options.onRevoked();
        } else if (const auto* error = std::get_if<SessionEvents::Error>(&*event)) {
            output::serverError(error->text);
        }
    }
    m_pumping = false;
    m_progress.wakeAll();
}

QCoro::Task<bool> ProbeClient::sendText(UserID peer, QString text)
{
    // Taken before the send, so a failed text uses up its number too: if text 2 fails, the next
    // one is still 3.
    const int number = ++m_sentTexts;
    try {
        const MessageID id = co_await m_session.sendText(peer, text);
        output::stored(id, number);
    } catch (const std::exception& error) {
        output::sendFailed(number, QString::fromUtf8(error.what()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> ProbeClient::sendFile(UserID peer, QString path, MessagePayload::Kind kind)
{
    const MessageID id = co_await m_session.attachments().sendFile(path, peer, kind);
    output::attachmentSent(id, path);
}

QCoro::Task<void> ProbeClient::saveAttachments(MessageRecord record)
{
    for (const AttachmentRecord& attachment : m_store.fetchMessageAttachments(record.msgID)) {
        // Inside the loop, so an attachment that fails is printed and the next one is still tried.
        try {
            co_await m_session.attachments().openAttachment(attachment.blobID);
            // The loop's record was read before the download; the local path comes from a row
            // fetched after it.
            const std::optional<AttachmentRecord> saved = m_store.fetchAttachment(attachment.blobID);
            const QString path = m_session.vault().url(*saved->localPath);
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
                throw std::runtime_error("cannot read the saved attachment");
            output::attachmentSaved(record.msgID, attachment.blobID, path, hash.result());
        } catch (const std::exception& error) {
            output::attachmentFailed(record.msgID, attachment.blobID, QString::fromUtf8(error.what()));
        }
    }
}

qint64 ProbeClient::outboxRows() const
{
    return m_store.counts().pendingOutbox;
}

QCoro::Task<bool> ProbeClient::drainOutbox(std::chrono::milliseconds timeout)
{
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    // Sets the flag and wakes the loop below, which would otherwise sleep on when no message is
    // accepted.
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        expired = true;
        m_progress.wakeAll();
    });
    deadline.start(timeout);
    // Rows are counted before the deadline is looked at, so an outbox that empties just as time
    // runs out still counts as drained.
    while (outboxRows() > 0) {
        if (expired)
            co_return false;
        co_await m_progress.wait();
    }
    output::drained();
    co_return true;
}

QCoro::Task<void> ProbeClient::shutdown()
{
    if (m_shutDown)
        co_return;
    // Set before the first co_await, so a call that arrives while this one is suspended doesn't
    // stop the session twice.
    m_shutDown = true;
    co_await m_session.shutdown();
    // The finished event stream ends the pump a turn of the event loop later; exiting before
    // that would leave its coroutine behind.
    while (m_pumping)
        co_await m_progress.wait();
    // The count is tested first, since a backgroundIdle signal sent earlier would not come again.
    // The wait gives up after 20 seconds.
    if (m_session.backgroundWork() > 0)
        co_await qCoro(&m_session, &ChatSession::backgroundIdle, backgroundStopTimeout);
    m_store.close();
}

} // namespace tessarin::probe
