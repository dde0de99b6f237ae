// Supervision of the chat connection and the inbound frames.

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Moments/MomentsEngine.h"
#include "TessarinKit/Session/ReceiveBatch.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Session/StoreWork.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tessarin {

namespace {

// 2, 4, 6, ... 28, 30, 30 seconds.
std::chrono::seconds reloginWait(int attempt)
{
    // The attempt counts from zero: 0 gives 2 seconds, 13 gives 28, and from 14 on the cap of 30
    // holds.
    return std::chrono::seconds(std::min(2 * attempt + 2, 30));
}

// The result points into the caller's event, so it is good only while that event lives and has not
// been moved from. Null covers both another kind of event and an inbound frame that is no
// delivery.
Frame::Deliver* deliveryIn(ChatConnection::Event& event)
{
    auto* inbound = std::get_if<ConnectionEvent::Inbound>(&event);
    return inbound ? std::get_if<Frame::Deliver>(&inbound->frame) : nullptr;
}

} // namespace

// Replaces whatever connection exists. Without an identity it throws before anything is touched;
// without a token it throws after the old connection is gone, which leaves the session with none.
QCoro::Task<void> ChatSession::connect()
{
    if (!m_identity)
        throw SessionError::notRegistered();
    // Raised before the old connection is torn down, so work begun under the earlier number finds
    // itself superseded when it next checks. It is raised exactly once per call, failed calls
    // included, and reloginAndReconnect counts on that.
    const std::int64_t epoch = nextConnectionEpoch();
    forgetUnaccepted();

    // Taken out of the member first, so nothing that runs during the teardown can reach the old
    // connection through m_connection.
    std::shared_ptr<ChatConnection> old = std::exchange(m_connection, nullptr);
    if (m_pump) {
        m_pump->request_stop();
        m_pump.reset();
    }
    if (old)
        old->stop();

    const std::optional<QString> token = m_api.token();
    if (!token)
        throw SessionError::notConnected();

    ChatConnection::Configuration configuration;
    configuration.url = m_api.webSocketURL();
    configuration.token = *token;
    configuration.pingInterval = std::chrono::seconds(25);
    configuration.minBackoff = std::chrono::seconds(1);
    configuration.maxBackoff = std::chrono::seconds(60);
    auto connection = std::make_shared<ChatConnection>(configuration, m_connectionEnvironment);

    m_connection = connection;
    // The count of refused re-logins goes back to zero here, when a socket has opened, and not
    // after a login: a login can succeed while the socket still refuses its token.
    QObject::connect(connection.get(), &ChatConnection::socketOpened, this, [this] {
        m_refusedRelogins = 0;
        Q_EMIT connectionOpened();
    });
    std::stop_source pump;
    // A copied stop_source shares its stop state, so a stop requested through m_pump reaches the
    // token handed to the pump below.
    m_pump = pump;
    // The pump is not awaited. A QCoro task runs at once up to its first suspension, so the pump
    // has its stream before start() can produce an event.
    pumpConnectionEvents(connection, pump.get_token());
    connection->start();
    // Nothing above suspends, so this catches a newer connect or disconnect entered from within
    // the calls above. The caller must not take this connection for the current one then.
    if (superseded(epoch))
        throw OperationCancelled();
    qCInfo(log::session).noquote() << QString::fromUtf8("连接已启动 device=%1").arg(m_identity->deviceID.shortHex());
    co_return;
}

// Takes the events of one connection strictly in order: each is handled to its end before the next
// is taken. The shared pointer parameter keeps the connection alive for as long as the pump runs,
// even after m_connection has let go of it.
QCoro::Task<void> ChatSession::pumpConnectionEvents(std::shared_ptr<ChatConnection> connection, std::stop_token stop)
{
    QPointer<ChatSession> self(this);
    auto stream = connection->events();
    std::optional<ChatConnection::Event> held; // taken while gathering deliveries, handled next
    while (true) {
        std::optional<ChatConnection::Event> event;
        if (held)
            event = std::exchange(held, std::nullopt);
        else
            event = co_await stream->next();
        // An empty event means the stream has ended. The stop is checked after the wait as well,
        // so an event that arrives together with a stop is dropped, and so is one still held from
        // gathering.
        if (!event || stop.stop_requested())
            break;
        // With the session gone the stream is still drained, its events discarded, until it ends
        // or a stop is requested.
        if (!self)
            continue;
        if (Frame::Deliver* first = deliveryIn(*event)) {
            // Deliveries already waiting are taken in together: one transaction for their messages.
            // Another event stops the gathering and is handled once they are all stored.
            auto gather = [&held, &stream, &stop](QList<Frame::Deliver> burst) {
                // The order of the conditions matters: tryNext comes last, so no event leaves the
                // stream while one is already held or the burst is full. With deliveries A and B
                // and then a state change waiting, the burst becomes A, B and the state change
                // stays in held for the next round.
                while (!held && !stop.stop_requested() && burst.size() < ReceiveBatch::capacity
                       && (held = stream->tryNext())) {
                    Frame::Deliver* next = deliveryIn(*held);
                    if (!next)
                        break;
                    burst.append(std::move(*next));
                    // The delivery has moved into the burst. Left in held, its empty shell would
                    // end the gathering and be handled again as an event.
                    held.reset();
                }
                return burst;
            };
            QList<Frame::Deliver> burst;
            burst.append(std::move(*first));
            BackgroundScope background(self);
            // The second argument lets receiveBatch ask for deliveries that arrived meanwhile. It
            // yields an empty list once another kind of event is held, so no delivery overtakes
            // that event. Both lambdas refer to locals of this coroutine, which stay alive because
            // the call is awaited here.
            co_await self->receiveBatch(gather(std::move(burst)), [&gather] { return gather({}); });
            continue;
        }
        co_await self->handleConnectionEvent(std::move(*event));
    }
    // This runs inside the stream's own wake-up; the connection and its stream are let go
    // from the event loop, not from under it.
    QTimer::singleShot(0, [connection = std::move(connection), stream = std::move(stream)] {});
}

QCoro::Task<void> ChatSession::handleConnectionEvent(ChatConnection::Event event)
{
    BackgroundScope background(this);
    if (auto* changed = std::get_if<ConnectionEvent::StateChanged>(&event)) {
        post(SessionEvents::ConnectionState{changed->state});
        // Acceptances still owed by the lost link are given up, which releases those waiting in
        // untilWrittenAccepted.
        if (!isConnected(changed->state))
            forgetUnaccepted();
        if (isConnected(changed->state)) {
            // The pump waits for this handler, so no inbound frame is handled until the flush is
            // over. Nothing awaited here may therefore depend on an Accepted frame being
            // processed.
            co_await flushOutbox();
            startAttachmentPump();
            startAttachmentViewPump(true);
            scheduleAccountSync();
            startAccountSyncHeartbeat();
            startProfileAssetTask();
        }
    } else if (auto* inbound = std::get_if<ConnectionEvent::Inbound>(&event)) {
        co_await handleInbound(std::move(inbound->frame));
    } else if (auto* transport = std::get_if<ConnectionEvent::TransportError>(&event)) {
        qCDebug(log::session).noquote() << QString::fromUtf8("Transport: %1").arg(privateValue(transport->text));
    } else if (std::holds_alternative<ConnectionEvent::AuthRejected>(event)) {
        // Started without waiting: the re-login calls connect(), which stops the very pump that is
        // running this handler, and it may sleep for a long time between attempts.
        reloginAndReconnect(m_connectionEpoch);
    }
}

// Logs in and connects again until a connect succeeds, the device turns out to be revoked, or a
// newer generation takes over. The epoch passed in is the generation whose token was refused.
QCoro::Task<void> ChatSession::reloginAndReconnect(std::int64_t epoch)
{
    QPointer<ChatSession> self(this);
    BackgroundScope background(this);
    // A server that takes the login but refuses its token on the socket would otherwise have
    // this loop log in and connect again at once, for ever: after such a refusal the next
    // re-login waits as a failed one would.
    int attempt = m_refusedRelogins;
    // One refusal so far waits reloginWait(0), 2 seconds, and two wait 4. The loop below goes on
    // from the same number, so a login that then fails after one refusal waits 4 seconds, not 2
    // again.
    if (attempt > 0) {
        // A sleep that yields false ends the re-login; nextConnectionEpoch stops the token it
        // waits on.
        if (!co_await m_clock->sleep(reloginWait(attempt - 1), m_reloginWaits.get_token()))
            co_return;
        if (!self || superseded(epoch))
            co_return;
    }
    while (self && !superseded(epoch)) {
        bool loggedIn = false;
        // A catch block may not contain co_await, so the handlers merely note the outcome and the
        // disconnect for a revoked device follows after them. Other failures leave both flags
        // false and go on to the back-off.
        bool revoked = false;
        try {
            co_await login();
            loggedIn = true;
        } catch (const APIClient::APIError& error) {
            revoked = error.isDeviceRevoked();
            if (!revoked)
                qCDebug(log::session).noquote()
                    << QString::fromUtf8("长连接鉴权失效后重新登录失败: %1").arg(privateValue(error.description()));
        } catch (const std::exception& error) {
            qCDebug(log::session).noquote()
                << QString::fromUtf8("长连接鉴权失效后重新登录失败: %1").arg(privateValue(QString::fromUtf8(error.what())));
        }
        if (revoked) {
            if (self && !superseded(epoch)) {
                qCCritical(log::session).noquote() << QString::fromUtf8("本机已在其它设备上被撤销，停止长连接");
                // disconnect() raises the generation itself, so the superseded check has to come
                // before it. Afterwards it is enough that the session still exists.
                co_await disconnect();
                if (self)
                    post(SessionEvents::SessionRevoked{});
            }
            co_return;
        }
        if (!self || superseded(epoch))
            co_return;

        if (loggedIn) {
            bool cancelled = false;
            try {
                co_await connect();
                if (self)
                    ++m_refusedRelogins; // until its socket opens
                co_return;
            } catch (const OperationCancelled&) {
                cancelled = true;
            } catch (const std::exception& error) {
                qCCritical(log::session).noquote()
                    << QString::fromUtf8("重新登录后重建长连接失败: %1").arg(QString::fromUtf8(error.what()));
            }
            // Our own connect raised the generation by one; anything beyond that is newer work,
            // which ends this loop. Otherwise try again after the back-off.
            if (cancelled || !self || m_connectionEpoch != epoch + 1)
                co_return;
            // With epoch 7, our connect leaves the member at 8, which is 7 + 1, and the loop goes
            // on as generation 8; a 9 would have ended it above. Without taking the new number,
            // the next check would mistake our own connect for newer work.
            epoch = m_connectionEpoch;
        }

        // The token is fetched anew for each wait, because a failed connect of ours has replaced
        // m_reloginWaits and stopped the earlier source.
        if (!co_await m_clock->sleep(reloginWait(attempt), m_reloginWaits.get_token()))
            co_return;
        if (!self || superseded(epoch))
            co_return;
        ++attempt;
    }
}

QCoro::Task<void> ChatSession::handleInbound(Frame::Inbound frame)
{
    if (auto* deliver = std::get_if<Frame::Deliver>(&frame)) {
        co_await receive(std::move(deliver->envelope), deliver->envID);
    } else if (auto* accepted = std::get_if<Frame::Accepted>(&frame)) {
        // An envID below 1 records nothing and leaves the message in m_unaccepted; just the event
        // below is posted.
        if (accepted->envID >= 1) {
            // Each step runs even when the one before failed; the writes wait for the disk
            // off the main thread.
            QPointer<ChatSession> self(this);
            ChatStore* store = &m_store;
            // The job carries the store pointer and copies of the two ids, so it touches no member
            // of the session from the worker thread.
            auto record = [store, messageID = accepted->messageID, envID = accepted->envID] {
                try {
                    store->markMessageSent(messageID, envID);
                } catch (...) {
                }
                try {
                    store->deleteOutbox(messageID);
                } catch (...) {
                }
                try {
                    store->removeControlMessage(messageID);
                } catch (...) {
                }
            };
            QCoro::Task<void> recording = onStoreWorker(std::move(record));
            co_await std::move(recording);
            if (!self)
                co_return;
            // Done after the writes have been attempted, so whoever untilWrittenAccepted releases
            // does not run ahead of them. A message that was not being waited for wakes nobody.
            if (m_unaccepted.remove(accepted->messageID))
                m_acceptances.wakeAll();
            Q_EMIT storeChanged();
        }
        post(SessionEvents::MessageAccepted{accepted->messageID, accepted->envID});
    } else if (auto* backlog = std::get_if<Frame::Backlog>(&frame)) {
        qCInfo(log::session).noquote() << QString::fromUtf8("服务端有 %1 条积压待取").arg(backlog->count);
    } else if (auto* error = std::get_if<Frame::Error>(&frame)) {
        qCCritical(log::session).noquote() << QString::fromUtf8("服务端错误 %1: %2").arg(error->code).arg(error->message);
        post(SessionEvents::Error{QString::fromUtf8("[%1] %2").arg(error->code).arg(error->message)});
    } else if (std::holds_alternative<Frame::MomentsChanged>(frame)) {
        post(SessionEvents::MomentsChanged{});
    }
}

// Acts on the existing connection alone. Without one it does nothing; connect() is what creates
// one.
QCoro::Task<void> ChatSession::reconnectNow()
{
    if (m_connection)
        m_connection->reconnectNow();
    co_return;
}

// Returning does not prove acceptance: a lost link or a new generation clears the set and ends the
// wait too.
QCoro::Task<void> ChatSession::untilWrittenAccepted()
{
    QPointer<ChatSession> self(this);
    const std::int64_t epoch = m_connectionEpoch;
    // A snapshot, so messages written later do not prolong the wait. If A and B are open now and C
    // is added meanwhile, the wait ends once A and B are gone, although C is still open.
    const QSet<MessageID> written = m_unaccepted;
    while (self && !superseded(epoch) && m_unaccepted.intersects(written))
        co_await m_acceptances.wait();
}

// Marks the start of a new generation; work that keeps the older number ends at its next
// superseded check. The fresh stop_source is in place before the old one is stopped, so later
// waits get a token that is not stopped already.
std::int64_t ChatSession::nextConnectionEpoch()
{
    // A re-login waits for nothing once its generation is over: a quit would wait with it.
    std::exchange(m_reloginWaits, std::stop_source()).request_stop();
    return ++m_connectionEpoch;
}

void ChatSession::forgetUnaccepted()
{
    // Cleared before waking: a woken waiter tests the set again and would go back to sleep if its
    // messages were still there.
    m_unaccepted.clear();
    m_acceptances.wakeAll();
}

// Ends the connection but leaves the session usable: the attachment pump and the sync tasks that
// shutdown() cancels are not touched here.
QCoro::Task<void> ChatSession::disconnect()
{
    nextConnectionEpoch();
    forgetUnaccepted();
    std::shared_ptr<ChatConnection> connection = std::exchange(m_connection, nullptr);
    if (m_pump) {
        m_pump->request_stop();
        m_pump.reset();
    }
    // handleConnectionEvent starts the heartbeat again when a later connection reports itself
    // connected.
    if (m_accountSyncHeartbeat) {
        m_accountSyncHeartbeat->request_stop();
        m_accountSyncHeartbeat.reset();
    }
    if (connection) {
        connection->stop();
        // The local shared pointer keeps the connection alive through the wait, and nothing after
        // it uses the session, which may be gone by then.
        co_await connection->untilStopped();
    }
}

// Goes further than disconnect(): it also finishes the event stream and cancels the background
// tasks. The cancelling comes before the single wait at the end, so it is complete even if the
// session goes away during that wait.
QCoro::Task<void> ChatSession::shutdown()
{
    nextConnectionEpoch();
    forgetUnaccepted();
    std::shared_ptr<ChatConnection> connection = std::exchange(m_connection, nullptr);
    if (m_eventStream) {
        m_eventStream->finish();
        m_eventStream.reset();
    }
    // Emptying the optional along with the stop makes a second call harmless, and a task that
    // never ran is skipped.
    auto cancel = [](std::optional<std::stop_source>& task) {
        if (task) {
            task->request_stop();
            task.reset();
        }
    };
    cancel(m_pump);
    cancel(m_attachmentPump);
    if (m_attachments) {
        m_attachments->stopAttachmentViewSync();
        m_attachments->stopTransfers();
    }
    m_accountSyncPending = false;
    cancel(m_accountSyncTask);
    cancel(m_accountSyncHeartbeat);
    cancel(m_profileAssetTask);
    cancel(m_devicePlatformRepairTask);
    cancel(m_prekeyRotationTask);
    if (m_moments)
        m_moments->shutdown();
    if (connection) {
        connection->stop();
        // The halted loop returns on a later turn; wait for it, so no frame of it outlives
        // the session's shutdown (a process may end its event loop right after).
        co_await connection->untilStopped();
    }
}

} // namespace tessarin
