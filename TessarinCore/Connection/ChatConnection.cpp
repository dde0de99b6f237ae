/*
 * Keeps a chat WebSocket connected: run() loops over connectOnce(), reports how the attempt ended,
 * waits out a back-off and tries again until it is halted, superseded or its token is refused. A
 * run carries the m_generation value it started with; start(), halt() and the destructor raise the
 * counter, so a coroutine or socket callback that resumes later can tell that it is stale. States,
 * decoded frames and errors leave through the stream made by events(), and those yielded while
 * there is no stream are lost. Writes go straight to m_socket and fail unless the state is
 * connected.
 */
#include "TessarinCore/Connection/ChatConnection.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "TessarinCore/Connection/BackoffSleeper.h"
#include "TessarinCore/Connection/DelayScheduler.h"
#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/NetworkError.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Connection/WebSocketSession.h"
#include "TessarinCore/Protocol/ClientReleaseIdentity.h"
#include "TessarinCore/Protocol/Envelope.h"
#include "TessarinCore/Protocol/Frame.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <sodium.h>

#include <algorithm>

namespace tessarin {

namespace {
constexpr qint64 maxMessageSize = 524288 + 16;
constexpr auto handshakeTimeout = std::chrono::seconds(15);
constexpr quint16 closeGoingAway = 1001;
const QByteArray upgradeRequiredReason = QByteArrayLiteral("upgrade_required");

// Leaves deletion to the event loop, because connectOnce() may let go of the session while a call
// made by that object is still on the stack.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

double drawJitter()
{
    // Uniform over [0.8, 1.2] from the system's secure generator.
    return 0.8 + 0.4 * (static_cast<double>(randombytes_random()) / 4294967295.0);
}

QString describe(const std::exception& error)
{
    if (const auto* network = dynamic_cast<const NetworkError*>(&error))
        return network->description();
    if (const auto* proto = dynamic_cast<const ProtoError*>(&error))
        return proto->description();
    return QString::fromUtf8(error.what());
}
} // namespace

// The router is built from m_config, m_network and m_endpoints, and members are initialised in
// declaration order, so those three must be declared before m_routes.
ChatConnection::ChatConnection(Configuration configuration, Environment environment, QObject* parent)
    : QObject(parent)
    , m_config(std::move(configuration))
    , m_endpoints(std::move(environment.endpoints))
    , m_network(environment.network ? environment.network : new QNetworkAccessManager(this))
    , m_scheduler(environment.scheduler ? *environment.scheduler : DelayScheduler::system())
    , m_routes(new TessarinEndpointRouter(restBase(m_config.url), m_network, std::move(environment.clock),
                                          m_endpoints, this))
{
}

ChatConnection::~ChatConnection()
{
    // Suspended work holds only guarded pointers to this object and ends when it resumes.
    ++m_generation;
    // Guarded pointers are cleared only in ~QObject, so work woken from this body still sees a
    // live object; the raised generation is what stops it.
    m_heartbeat.reset();
    if (m_backoffSleeper)
        m_backoffSleeper->cutShort();
    if (m_socket)
        m_socket->close(closeGoingAway);
    if (m_stream)
        m_stream->finish();
    // Before the network access manager, which takes the router's probe replies with it.
    delete std::exchange(m_routes, nullptr);
}

QUrl ChatConnection::restBase(const QUrl& webSocketURL)
{
    QUrl base = webSocketURL;
    base.setScheme(webSocketURL.scheme() == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
    if (base.path() == QLatin1String("/v1/ws") && !base.hasQuery() && !base.hasFragment())
        base.setPath(QString());
    return base;
}

QUrl ChatConnection::socketURL(const QUrl& base, const QUrl& configured, const TessarinServer::Endpoints& endpoints)
{
    if (TessarinEndpointRouter::candidates(base, endpoints).size() == 1)
        return configured;
    QUrl url = base;
    url.setScheme(QStringLiteral("wss"));
    url.setPath(QStringLiteral("/v1/ws"));
    return url;
}

std::shared_ptr<ChatConnectionEventStream> ChatConnection::events()
{
    if (!m_stream) {
        m_stream = std::make_shared<ChatConnectionEventStream>();
        // A consumer that stops listening halts the connection, unless a newer stream took over.
        connect(
            m_stream.get(), &ChatConnectionEventStream::cancelled, this,
            [this, stream = m_stream.get()] {
                // The call is queued, so stop() and events() may have replaced the stream by now.
                // The raw pointer is only compared, not dereferenced, and does not keep the old
                // stream alive.
                if (m_stream.get() == stream)
                    halt();
            },
            Qt::QueuedConnection);
    }
    return m_stream;
}

void ChatConnection::setState(const State& state)
{
    if (state == m_state)
        return;
    m_state = state;
    qCDebug(log::connection) << "state" << state.description();
    yield(ConnectionEvent::StateChanged{state});
}

void ChatConnection::yield(const Event& event)
{
    if (m_stream)
        m_stream->yield(event);
}

// Does nothing while the flag is set, which includes the time after a refused token: halt() or
// stop() has to come first.
void ChatConnection::start()
{
    if (m_supervisorRunning)
        return;
    m_supervisorRunning = true;
    // A QCoro task starts at once and survives its dropped handle, so run() proceeds here to its
    // first suspension and then continues unattended.
    run(++m_generation);
}

// Acts only during a back-off wait; an attempt under way is left alone.
void ChatConnection::reconnectNow()
{
    if (m_backoffSleeper)
        m_backoffSleeper->cutShort();
}

// Raises the generation first, so that whatever the later steps wake finds itself stale and does
// not reconnect. The stream stays in place, unlike in stop().
void ChatConnection::halt()
{
    ++m_generation;
    setState(State::stopped());
    m_supervisorRunning = false;
    if (m_backoffSleeper)
        m_backoffSleeper->cutShort();
    cancelSocketTasks();
}

void ChatConnection::stop()
{
    // Comes before finish(), so that a change to stopped still reaches the consumer.
    halt();
    if (m_stream)
        m_stream->finish();
    m_stream.reset();
}

void ChatConnection::cancelSocketTasks()
{
    m_routes->cancel();
    m_heartbeat.reset();
    if (m_socket)
        m_socket->close(closeGoingAway);
    // Only the borrowed pointer is dropped; the session belongs to the frame of connectOnce().
    m_socket = nullptr;
}

// Doubles the minimum per attempt, then caps it, then applies the jitter. With 1000 ms and 30000
// ms, attempt 1 gives 1000, attempt 3 gives 4000 and attempt 6 gives 30000 instead of 32000; a
// jitter of 1.2 makes that 36000, above the maximum. Attempt 0 gives no delay. The exponent stops
// at 16 to keep the shift in range.
std::chrono::milliseconds ChatConnection::backoffDelay(int attempt, std::chrono::milliseconds minimum,
                                                       std::chrono::milliseconds maximum, double jitter)
{
    const int exponent = std::min(attempt - 1, 16);
    const qint64 factor = exponent < 0 ? 0 : (qint64{1} << exponent);
    const qint64 base = std::min<qint64>(minimum.count() * factor, maximum.count());
    return std::chrono::milliseconds(static_cast<qint64>(static_cast<double>(base) * jitter));
}

namespace {
// Counts a connect loop as live for as long as its frame runs.
class LiveLoop {
public:
    LiveLoop(int& count, Wakeup& ended, QObject* owner)
        : m_count(count), m_ended(ended), m_owner(owner)
    {
        ++m_count;
    }
    // A copy would lower the count a second time for one increment.
    LiveLoop(const LiveLoop&) = delete;
    LiveLoop& operator=(const LiveLoop&) = delete;
    ~LiveLoop()
    {
        // The count and the wakeup are members of the owner, which the loop may outlive, so the
        // guarded pointer is tested before either is touched.
        if (m_owner && --m_count == 0)
            m_ended.wakeAll();
    }

private:
    int& m_count;
    Wakeup& m_ended;
    QPointer<QObject> m_owner;
};
} // namespace

QCoro::Task<void> ChatConnection::untilStopped()
{
    QPointer<ChatConnection> self(this);
    // Checked again after each wake, since a new loop may have started meanwhile. This only waits;
    // it does not halt anything.
    while (self && m_liveLoops > 0)
        co_await m_loopsEnded.wait();
}

QCoro::Task<void> ChatConnection::run(quint64 generation)
{
    QPointer<ChatConnection> self(this);
    const LiveLoop live(m_liveLoops, m_loopsEnded, this);
    int attempt = 0;
    int last = 0;
    while (self && m_generation == generation) {
        setState(State::connecting());

        // The handlers only record the outcome, because C++ allows no co_await inside a catch
        // block and the back-off below needs one.
        enum class Outcome { returned, cancelled, authRejected, failed };
        Outcome outcome = Outcome::returned;
        QString failure;
        try {
            co_await connectOnce(generation);
        } catch (const OperationCancelled&) {
            outcome = Outcome::cancelled;
        } catch (const AuthRejected&) {
            outcome = Outcome::authRejected;
        } catch (const std::exception& error) {
            outcome = Outcome::failed;
            failure = describe(error);
        }
        // The object may be gone after the wait, so self is tested before any member is read.
        if (!self || outcome == Outcome::cancelled)
            co_return;

        if (outcome == Outcome::authRejected) {
            if (m_generation == generation) {
                qCWarning(log::connection) << "token refused; not reconnecting";
                yield(ConnectionEvent::AuthRejected{});
                setState(State::stopped());
            }
            co_return; // the loop stays marked as running until halted
        }
        if (m_generation != generation)
            co_return;
        if (outcome == Outcome::returned) {
            last = 1;
        } else {
            if (m_activeBase)
                m_routes->markFailed(*m_activeBase);
            qCInfo(log::connection) << "attempt failed:" << privateValue(failure);
            yield(ConnectionEvent::TransportError{failure});
            last = attempt + 1;
        }
        setState(State::waitingToReconnect(last));

        const auto delay = backoffDelay(last, m_config.minBackoff, m_config.maxBackoff, drawJitter());
        auto sleeper = std::make_unique<BackoffSleeper>(m_scheduler, delay);
        // The frame owns the sleeper; this borrowed pointer lets reconnectNow(), halt() and the
        // destructor cut it short.
        m_backoffSleeper = sleeper.get();
        co_await sleeper->untilOver();
        if (!self)
            co_return;
        // A halted run can resume after a newer one has stored its own sleeper, which must not be
        // cleared here.
        if (m_backoffSleeper == sleeper.get())
            m_backoffSleeper = nullptr;
        // A wait cut short restarts the count: after a third failure the next would wait as number
        // 4, but after reconnectNow() it waits as number 1.
        attempt = sleeper->wasCutShort() ? 0 : last;
    }
}

// Makes one attempt and lasts as long as its session. It returns quietly only when superseded; a
// session that ends while still current leaves by an exception, which run() turns into a stop or a
// back-off.
QCoro::Task<void> ChatConnection::connectOnce(quint64 generation)
{
    QPointer<ChatConnection> self(this);
    const QUrl base = co_await m_routes->select();
    if (!self || m_generation != generation)
        throw OperationCancelled();
    m_activeBase = base;

    const QUrl url = socketURL(base, m_config.url, m_endpoints);
    // The token never travels in clear beyond this machine.
    if (url.scheme() != QLatin1String("wss") && !isLoopback(url.host()))
        throw NetworkError(NetworkError::Kind::insecureTransport,
                           QStringLiteral("拒绝以未加密连接向 %1 发送登录凭据").arg(url.host()));

    QNetworkRequest request(url);
    ClientReleaseIdentity::apply(request);
    request.setRawHeader("Authorization", "Bearer " + m_config.token.toUtf8());

    std::unique_ptr<WebSocketSession, DeleteLater> session(
        new WebSocketSession(request, maxMessageSize, handshakeTimeout, m_scheduler));
    QPointer<WebSocketSession> socket = session.get();
    // Signals are connected before open(), so none sent early is missed.
    connect(socket, &WebSocketSession::binaryMessageReceived, this,
            [this, generation](const QByteArray& message) { handleMessage(generation, message); });
    connect(socket, &WebSocketSession::opened, this, &ChatConnection::socketOpened);
    m_socket = socket;
    session->open();
    // Set without waiting for the opened signal, so sendData() passes its state check from here
    // on.
    setState(State::connected());
    startHeartbeat(generation, socket);

    // The session may already have ended within open(); only an end still to come is awaited.
    if (!session->hasEnded())
        co_await session->untilEnded();
    if (!self || m_generation != generation)
        co_return; // superseded: whoever changed the generation closed the socket

    session->abort(QString());
    // Past the generation check these members belong to this run; a stale run would clear those of
    // its successor.
    m_socket = nullptr;
    m_heartbeat.reset();
    if (session->httpStatus() == 401)
        throw AuthRejected();
    // The demand to upgrade may come as an HTTP status or as a close reason. It is announced, but
    // the attempt still ends in an ordinary error and back-off follows.
    if (session->httpStatus() == 426 || session->closeReason() == upgradeRequiredReason)
        ClientReleaseIdentity::postUpgradeRequired();
    if (session->endError())
        throw *session->endError();
    throw NetworkError(NetworkError::Kind::transport, QStringLiteral("连接已断开"));
}

void ChatConnection::handleMessage(quint64 generation, const QByteArray& message)
{
    if (m_generation != generation)
        return;
    try {
        yield(ConnectionEvent::Inbound{Frame::decodeInbound(message)});
    } catch (const ProtoError& error) {
        // A frame that cannot be decoded is reported and skipped; the connection stays open.
        qCInfo(log::connection) << "undecodable frame:" << error.description();
        yield(ConnectionEvent::TransportError{QStringLiteral("帧解析失败: ") + error.description()});
    }
}

void ChatConnection::startHeartbeat(quint64 generation, QPointer<WebSocketSession> socket)
{
    // Each tick schedules the next one and replaces the handle. The callback holds a bare this, so
    // the handle is dropped in the destructor, while the session is guarded because it may go
    // between ticks.
    m_heartbeat = m_scheduler.schedule(m_config.pingInterval,
                                       [this, generation, socket] { heartbeatTick(generation, socket); });
}

void ChatConnection::heartbeatTick(quint64 generation, QPointer<WebSocketSession> socket)
{
    if (m_generation != generation || !socket)
        return;
    if (!socket->sendBinary(Frame::ping())) {
        // The pending receive ends the attempt; back-off follows.
        socket->abort(QStringLiteral("心跳发送失败"));
        return;
    }
    startHeartbeat(generation, socket);
}

namespace {
// A write's outcome, reported through a task; a failure only after a suspension.
QCoro::Task<void> settle(std::exception_ptr failure)
{
    if (!failure)
        co_return;
    co_await nextEventLoopTurn();
    std::rethrow_exception(failure);
}
} // namespace

// None of these is a coroutine: the write happens now, in the caller's turn, and only its
// outcome is awaited.
QCoro::Task<void> ChatConnection::sendData(QByteArray frame)
{
    // The write is tried last, only with a socket and in the connected state; failing any of the
    // three ends in the same SendError.
    const bool sent = m_socket && m_state == State::connected() && m_socket->sendBinary(frame);
    return settle(sent ? nullptr : std::make_exception_ptr(SendError()));
}

QCoro::Task<void> ChatConnection::send(const Envelope& envelope, bool ephemeral)
{
    QByteArray encoded;
    try {
        encoded = envelope.encode();
    } catch (...) {
        // An encoding failure travels through the task as well, so callers meet every error where
        // they await.
        return settle(std::current_exception());
    }
    return sendData(ephemeral ? Frame::sendEphemeral(encoded) : Frame::send(encoded));
}

QCoro::Task<void> ChatConnection::ack(quint64 sequence)
{
    return sendData(Frame::ack(sequence));
}

QCoro::Task<void> ChatConnection::requestBacklog(quint64 after, quint16 limit)
{
    // The task tells only whether the request was written; frames sent in reply arrive as Inbound
    // events.
    return sendData(Frame::backlogRequest(after, limit));
}

} // namespace tessarin
