/*
 * Drives a socket through the phases idle, handshaking, open and ended, the last being final.
 * open() connects and sends the upgrade request; received bytes gather in m_buffer, from which
 * readHandshake() takes the answer and readFrames() then cuts whole frames for handleFrame().
 * Outgoing messages pass through writeFrame(), or wait in m_queued until the upgrade is accepted.
 * fail() records a cause and close() records none, and both end in finish(), which emits ended().
 * Slots may delete the session during a signal, so the reading path watches it through a QPointer.
 */
#include "TessarinCore/Connection/WebSocketSession.h"

#include "TessarinCore/Connection/DelayScheduler.h"
#include "TessarinCore/Identifiers/Bytes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace tessarin {

namespace {
// Checked only while the blank line that ends the answer is still missing: 16384 bytes without it
// keep waiting, 16385 fail.
constexpr qsizetype maxHandshakeBytes = 16 * 1024;
constexpr int closeLingerMs = 2000;
constexpr quint8 opContinuation = 0x0;
constexpr quint8 opText = 0x1;
constexpr quint8 opBinary = 0x2;
constexpr quint8 opClose = 0x8;
constexpr quint8 opPing = 0x9;
constexpr quint8 opPong = 0xA;
// Fixed by the WebSocket protocol: the server appends it to our key before hashing, and
// readHandshake() repeats that sum.
const QByteArray acceptGuid = QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");

// Returns the first match, or an empty array when the header is absent, which then fails the
// comparisons in readHandshake(). Trimming also drops the '\r' left over from splitting at '\n'.
QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name)
{
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}
} // namespace

WebSocketSession::WebSocketSession(QNetworkRequest request, qint64 maxMessageSize,
                                   std::chrono::milliseconds handshakeTimeout, DelayScheduler& scheduler,
                                   QObject* parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_maxMessageSize(maxMessageSize)
    , m_handshakeTimeout(handshakeTimeout)
    , m_scheduler(scheduler)
{
}

WebSocketSession::~WebSocketSession()
{
    // Signals are cut before abort(), which would otherwise emit disconnected() into a session
    // being destroyed. After a close() from the open phase m_socket is null, so the lingering
    // socket is left alone.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void WebSocketSession::open()
{
    // A session is used once: a second call, or one after close(), does nothing.
    if (m_phase != Phase::idle)
        return;
    m_phase = Phase::handshaking;
    const QUrl url = m_request.url();
    const bool secure = url.scheme() == QLatin1String("wss");
    m_socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    // 16 random bytes become 24 base64 characters. The key is kept because the server's accept
    // value is computed from it.
    m_key = bytes::secureRandom(16).toBase64();

    connect(m_socket, &QAbstractSocket::readyRead, this, &WebSocketSession::onReadyRead);
    // An error is often followed by disconnected(), so both handlers may be due; fail() keeps the
    // first cause, as it disconnects the socket and ignores later calls.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        fail(NetworkError::Kind::transport, m_socket->errorString());
    });
    connect(m_socket, &QAbstractSocket::disconnected, this, [this] {
        fail(NetworkError::Kind::transport, QStringLiteral("连接已断开"));
    });
    // One deadline spans connecting, the TLS handshake and the upgrade answer; readHandshake()
    // drops it on success and finish() on any end.
    m_handshakeTimer = m_scheduler.schedule(m_handshakeTimeout, [this] {
        fail(NetworkError::Kind::timedOut, QStringLiteral("连接升级超时"));
    });

    if (secure) {
        auto* tls = static_cast<QSslSocket*>(m_socket);
        // Waits for encrypted() rather than connected(), so the request is written only once TLS
        // is established.
        connect(tls, &QSslSocket::encrypted, this, &WebSocketSession::sendHandshake);
        tls->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
    } else {
        connect(m_socket, &QAbstractSocket::connected, this, &WebSocketSession::sendHandshake);
        m_socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
    }
}

QByteArray WebSocketSession::hostHeader(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 literal keeps its brackets, or its colons would read as a port.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return host;
}

void WebSocketSession::sendHandshake()
{
    const QUrl url = m_request.url();
    // Path and query stay percent-encoded, as the request line needs: "/chat?room=1" gives "GET
    // /chat?room=1 HTTP/1.1". A URL without a path asks for "/".
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray text = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader(url)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key
        + "\r\nSec-WebSocket-Version: 13\r\n";
    for (const QByteArray& name : m_request.rawHeaderList())
        text += name + ": " + m_request.rawHeader(name) + "\r\n";
    text += "\r\n";
    m_socket->write(text);
}

void WebSocketSession::onReadyRead()
{
    m_buffer += m_socket->readAll();
    // readHandshake() emits opened(), whose slots may delete or close the session; hence the check
    // of both self and the phase before reading on. Frames that arrived together with the answer
    // are handled in this same call.
    QPointer<WebSocketSession> self(this);
    if (m_phase == Phase::handshaking && !readHandshake())
        return;
    if (self && m_phase == Phase::open)
        readFrames();
}

// Returns true only when the upgrade was accepted; false means either that more bytes are needed
// or that the session has failed. After false the caller must not touch the session, as it may be
// gone.
bool WebSocketSession::readHandshake()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > maxHandshakeBytes)
            fail(NetworkError::Kind::protocolViolation, QStringLiteral("连接升级应答过长"));
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    // Removes the answer with its blank line, so that m_buffer starts at the first frame byte.
    m_buffer.remove(0, end + 4);

    // "HTTP/1.1 101 Switching Protocols" splits into the version, "101" and the words of the
    // reason. value() gives an empty array for a missing part, so a truncated line fails the check
    // below instead of indexing out of range.
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok) {
        fail(NetworkError::Kind::protocolViolation, QStringLiteral("连接升级应答无法识别"));
        return false;
    }
    // Stored before the test for 101, so that slots of ended() can read the status of a refusal.
    m_httpStatus = status;
    if (status != 101) {
        fail(NetworkError::Kind::handshakeRefused, QStringLiteral("服务器拒绝了连接升级 (HTTP %1)").arg(status));
        return false;
    }
    const QByteArray expectedAccept =
        QCryptographicHash::hash(m_key + acceptGuid, QCryptographicHash::Sha1).toBase64();
    // Connection may hold a list such as "keep-alive, Upgrade", so it is searched rather than
    // compared. The accept value is base64 and must match in case too.
    if (headerValue(lines, "Upgrade").compare("websocket", Qt::CaseInsensitive) != 0
        || !headerValue(lines, "Connection").toLower().contains("upgrade")
        || headerValue(lines, "Sec-WebSocket-Accept") != expectedAccept) {
        fail(NetworkError::Kind::protocolViolation, QStringLiteral("连接升级应答不符合协议"));
        return false;
    }

    // The phase changes and the queue is written before opened() is emitted, so messages sent from
    // a slot go straight out, behind those queued earlier.
    m_phase = Phase::open;
    m_handshakeTimer.reset();
    const QList<QByteArray> queued = std::exchange(m_queued, {});
    for (const QByteArray& message : queued)
        writeFrame(opBinary, message);
    Q_EMIT opened();
    return true;
}

// Handles as many whole frames as the buffer holds. Returns true when the rest of a frame is still
// to come, leaving its bytes in place so the header is parsed again next time; false when the
// session has ended or was deleted.
bool WebSocketSession::readFrames()
{
    QPointer<WebSocketSession> self(this);
    while (self && m_phase == Phase::open) {
        if (m_buffer.size() < 2)
            return true;
        const auto first = static_cast<quint8>(m_buffer[0]);
        const auto second = static_cast<quint8>(m_buffer[1]);
        const bool final = first & 0x80;
        const quint8 opcode = first & 0x0F;
        // The three reserved bits need a negotiated extension, and none is offered; a server must
        // not mask its frames.
        if ((first & 0x70) != 0 || (second & 0x80) != 0) {
            fail(NetworkError::Kind::protocolViolation, QStringLiteral("服务器帧不符合协议"));
            return false;
        }
        // A 7-bit length of 126 or 127 announces a 16-bit or 64-bit length after it. The bytes 82
        // 7E 01 00 are a final binary frame with a payload of 256 bytes and a header of 4.
        qsizetype headerSize = 2;
        quint64 length = second & 0x7F;
        if (length == 126) {
            if (m_buffer.size() < 4)
                return true;
            length = bytes::readUInt16BE(m_buffer, 2);
            headerSize = 4;
        } else if (length == 127) {
            if (m_buffer.size() < 10)
                return true;
            length = bytes::readUInt64BE(m_buffer, 2);
            headerSize = 10;
        }
        const bool control = opcode >= 0x8;
        if (control && (!final || length > 125)) {
            fail(NetworkError::Kind::protocolViolation, QStringLiteral("服务器帧不符合协议"));
            return false;
        }
        // Judged from the header, before the payload is buffered, and across all fragments: with a
        // limit of 1000 and 600 bytes gathered, a continuation of 400 passes and one of 401 fails.
        // The unsigned comparison keeps a huge 64-bit length from turning negative.
        if (!control && length > static_cast<quint64>(m_maxMessageSize - m_message.size())) {
            fail(NetworkError::Kind::protocolViolation, QStringLiteral("消息超过 %1 字节").arg(m_maxMessageSize));
            return false;
        }
        if (static_cast<quint64>(m_buffer.size() - headerSize) < length)
            return true;
        // The frame leaves the buffer before it is handled, since the handler may end or delete
        // the session.
        QByteArray payload = m_buffer.mid(headerSize, static_cast<qsizetype>(length));
        m_buffer.remove(0, headerSize + static_cast<qsizetype>(length));
        handleFrame(opcode, final, std::move(payload));
    }
    return false;
}

void WebSocketSession::handleFrame(quint8 opcode, bool final, QByteArray payload)
{
    switch (opcode) {
    case opContinuation:
    case opText:
    case opBinary:
        // m_messageOpcode tells whether a message is under way: a continuation needs one, and a
        // new text or binary frame must not interrupt one.
        if ((opcode == opContinuation) != m_messageOpcode.has_value()) {
            fail(NetworkError::Kind::protocolViolation, QStringLiteral("服务器帧不符合协议"));
            return;
        }
        if (opcode != opContinuation)
            m_messageOpcode = opcode;
        m_message += payload;
        // The assembly state is reset before the signal, and no member is touched after it. Text
        // messages follow the same rules but are not delivered.
        if (final) {
            const quint8 messageOpcode = *std::exchange(m_messageOpcode, std::nullopt);
            const QByteArray message = std::exchange(m_message, {});
            if (messageOpcode == opBinary)
                emit binaryMessageReceived(message);
        }
        return;
    case opPing:
        writeFrame(opPong, payload);
        return;
    case opPong:
        return;
    case opClose: {
        // 1005 stands for "no code given" and must not be sent in a frame, so it is answered with
        // 1000; other codes are echoed.
        const quint16 code = payload.size() >= 2 ? bytes::readUInt16BE(payload, 0) : 1005;
        m_closeReason = payload.size() > 2 ? payload.mid(2) : QByteArray();
        QByteArray answer;
        bytes::appendUInt16BE(answer, code == 1005 ? 1000 : code);
        writeFrame(opClose, answer);
        // Hands the answer to the system now, because abort() inside fail() discards whatever is
        // still buffered.
        m_socket->flush();
        fail(NetworkError::Kind::closedByServer,
             QStringLiteral("服务器关闭了连接 (%1 %2)").arg(code).arg(QString::fromUtf8(m_closeReason)));
        return;
    }
    default:
        fail(NetworkError::Kind::protocolViolation, QStringLiteral("服务器帧不符合协议"));
    }
}

// True means the message was queued or handed to the socket, not that the server received it.
// Messages queued before the upgrade are dropped if the session ends first.
bool WebSocketSession::sendBinary(const QByteArray& message)
{
    switch (m_phase) {
    case Phase::idle:
    case Phase::handshaking:
        m_queued.append(message);
        return true;
    case Phase::open:
        writeFrame(opBinary, message);
        return true;
    case Phase::ended:
        return false;
    }
    return false;
}

void WebSocketSession::writeFrame(quint8 opcode, const QByteArray& payload)
{
    QByteArray frame;
    // The largest header is 14 bytes: 2 fixed, 8 of extended length and 4 of mask.
    frame.reserve(payload.size() + 14);
    // The final bit is always set, so each message goes out as one frame.
    frame.append(static_cast<char>(0x80 | opcode));
    const qsizetype length = payload.size();
    // The shortest length form that fits is used, with the mask bit set: 300 bytes give FE 01 2C.
    if (length < 126) {
        frame.append(static_cast<char>(0x80 | length));
    } else if (length <= 0xFFFF) {
        frame.append(static_cast<char>(0x80 | 126));
        bytes::appendUInt16BE(frame, static_cast<quint16>(length));
    } else {
        frame.append(static_cast<char>(0x80 | 127));
        bytes::appendUInt64BE(frame, static_cast<quint64>(length));
    }
    // Client frames are masked with a fresh key each.
    const QByteArray mask = bytes::secureRandom(4);
    frame.append(mask);
    // The server undoes the masking with the same XOR, using the mask sent just before the
    // payload.
    for (qsizetype i = 0; i < length; ++i)
        frame.append(static_cast<char>(payload[i] ^ mask[i % 4]));
    m_socket->write(frame);
}

void WebSocketSession::close(quint16 code)
{
    if (m_phase == Phase::ended)
        return;
    // Cut first, so that a later error or disconnect of the socket cannot be recorded as a failure
    // of a deliberate close.
    if (m_socket)
        m_socket->disconnect(this);
    if (m_phase == Phase::open) {
        QByteArray payload;
        bytes::appendUInt16BE(payload, code);
        writeFrame(opClose, payload);
        // Let the socket outlive the session until the server answers the close (or briefly),
        // so the peer reads our close frame before the connection goes away. The application
        // object holds it meanwhile, so a process that ends sooner still frees it.
        QTcpSocket* lingering = std::exchange(m_socket, nullptr);
        QCoreApplication* application = QCoreApplication::instance();
        lingering->setParent(application && application->thread() == lingering->thread() ? application : nullptr);
        // The socket itself is the context of these connections and of the timer, so they vanish
        // with it and do not depend on the session.
        connect(lingering, &QAbstractSocket::readyRead, lingering, [lingering] { lingering->readAll(); });
        connect(lingering, &QAbstractSocket::disconnected, lingering, &QObject::deleteLater);
        QTimer::singleShot(closeLingerMs, lingering, [lingering] {
            lingering->abort();
            lingering->deleteLater();
        });
    } else if (m_socket) {
        m_socket->abort();
    }
    finish();
}

void WebSocketSession::abort(const QString& reason)
{
    fail(NetworkError::Kind::transport, reason);
}

// Only the first cause counts. The error is stored before finish(), so slots of ended() can read
// it, and the socket is disconnected before abort(), which would otherwise emit disconnected()
// back into this method.
void WebSocketSession::fail(NetworkError::Kind kind, const QString& description)
{
    if (m_phase == Phase::ended)
        return;
    m_endError.emplace(kind, description);
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    finish();
}

void WebSocketSession::finish()
{
    if (m_phase == Phase::ended)
        return;
    // Set before anything is woken or emitted, so that calls made back into the session find it
    // ended. The signal comes last, as a slot may delete the session.
    m_phase = Phase::ended;
    m_handshakeTimer.reset();
    m_queued.clear();
    if (m_socket)
        m_socket->disconnect(this);
    m_endWakeup.wakeAll();
    emit ended();
}

} // namespace tessarin
