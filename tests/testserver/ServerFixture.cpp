/*
 * Runs a test server on loopback and drives it as a client would, through HTTP calls, login and
 * binary WebSocket frames. The HTTP helpers start the coroutine `send` and block on it through
 * `runTask`, so tests read as straight-line code. An account and its keys exist only locally until
 * `registration` is posted; `login` then proves possession of a device key and stores the token
 * that later calls pass along. `TestSocket` collects frames in a queue as the event loop delivers
 * them, and its methods wait on signals with a bounded time.
 */
#include "tests/testserver/ServerFixture.h"

#include "tests/support/RunTask.h"

#include "Platform/Crypto/X25519.h"
#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Crypto/SignedPrekey.h"
#include "TessarinCore/Protocol/Envelope.h"
#include "TessarinCore/Protocol/Frame.h"
#include "TessarinCore/Protocol/MessageHeader.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>

namespace tessarin::testserver::test {

namespace {

// Limits each single wait, not a whole operation: a loop that waits several times can take longer
// than five seconds.
constexpr int waitMs = 5000;

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QByteArray label(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

// The request data is taken by value, so it lives in the coroutine frame across the `co_await`.
// The network manager is only referenced and has to outlive the task.
QCoro::Task<HttpResult> send(QNetworkAccessManager& network, QUrl url, QString method, QByteArray body, QByteArray contentType,
                             QString token, QByteArray build)
{
    QNetworkRequest request(url);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    if (!build.isEmpty())
        request.setRawHeader("X-QELV-Build", build);
    // The awaited reply belongs to the caller, hence the `unique_ptr`. A refusal such as 409 is an
    // ordinary result here; without any HTTP response the attribute is missing and the status
    // becomes 0.
    std::unique_ptr<QNetworkReply> reply(co_await network.sendCustomRequest(request, method.toLatin1(), body));
    co_return HttpResult{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// Speaks plain TCP so that the status of a refused upgrade can be read as a number. It returns -1
// when no connection came about and 0 when no readable status line arrived.
int handshake(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    QSignalSpy connected(&socket, &QTcpSocket::connected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!connected.wait(waitMs))
        return -1;
    socket.write(request);
    QByteArray answer;
    while (!answer.contains("\r\n")) {
        QSignalSpy readable(&socket, &QTcpSocket::readyRead);
        // Bytes already buffered announced themselves before this spy existed, so the buffer is
        // looked at first; waiting for another signal could run into the timeout.
        if (socket.bytesAvailable() == 0 && !readable.wait(waitMs))
            break;
        answer += socket.readAll();
    }
    // For `HTTP/1.1 426 Upgrade Required` the piece at index 1 is `426`. `value(1)` gives an empty
    // array if there is no such piece, which converts to 0.
    return answer.split(' ').value(1).toInt();
}

} // namespace

QJsonObject HttpResult::json() const
{
    // A body that is not a JSON object yields an empty object, so lookups fall back to defaults
    // instead of failing.
    return QJsonDocument::fromJson(body).object();
}

QString HttpResult::errorCode() const
{
    // Reads the shape `{"error":{"code":"not_found"}}`; if either level is missing, the result is
    // an empty string.
    return json().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString();
}

// The handler is connected once, before any `open`, so frames are queued from the first one on,
// whether or not a test is waiting in `next`.
TestSocket::TestSocket(const QString& baseUrl) : m_baseUrl(baseUrl)
{
    QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, &m_socket,
                     [this](const QByteArray& frame) { m_frames.push_back(frame); });
}

bool TestSocket::open(const QString& token)
{
    QUrl url(m_baseUrl);
    // The base URL serves HTTP calls as well, so scheme and path are replaced while host and port
    // stay.
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/v1/ws"));
    QNetworkRequest request(url);
    request.setRawHeader("X-QELV-Platform", "macos");
    request.setRawHeader("X-QELV-Build", "100");
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    // Both spies have to exist before `open` starts connecting; a signal emitted earlier would go
    // unrecorded.
    QSignalSpy connected(&m_socket, &QWebSocket::connected);
    QSignalSpy disconnected(&m_socket, &QWebSocket::disconnected);
    m_socket.open(request);
    while (connected.isEmpty() && disconnected.isEmpty()) {
        if (!connected.wait(waitMs))
            break;
    }
    return !connected.isEmpty();
}

void TestSocket::send(const QByteArray& frame)
{
    m_socket.sendBinaryMessage(frame);
}

QByteArray TestSocket::next()
{
    // A queued frame is returned without waiting. Otherwise the wait runs the event loop, in which
    // the constructor's handler fills the queue; the queue, not the spy, decides whether a frame
    // came.
    if (m_frames.empty()) {
        QSignalSpy spy(&m_socket, &QWebSocket::binaryMessageReceived);
        spy.wait(waitMs);
    }
    if (m_frames.empty())
        return {};
    // Copied before `pop_front`, which destroys the element that `front` refers to.
    QByteArray frame = m_frames.front();
    m_frames.pop_front();
    return frame;
}

QList<QByteArray> TestSocket::drain()
{
    // The ping serves as a marker: what the server sent ahead of the pong is collected, along with
    // frames queued before this call. The pong is taken off the queue but not returned, and a pong
    // left over from an earlier ping would end the collection early.
    send(Frame::ping());
    QList<QByteArray> frames;
    for (QByteArray frame = next(); !frame.isEmpty(); frame = next()) {
        // The first byte of a frame is its type. The loop condition has already ruled out an empty
        // frame, so `at(0)` is within range.
        if (std::uint8_t(frame.at(0)) == Frame::Type::pong)
            return frames;
        frames.append(frame);
    }
    ADD_FAILURE() << "no pong arrived";
    return frames;
}

bool TestSocket::waitForClose()
{
    // A socket that has already closed will not emit `disconnected` again, so waiting for it would
    // time out. A socket that was never opened also counts as closed.
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return true;
    QSignalSpy spy(&m_socket, &QWebSocket::disconnected);
    return spy.wait(waitMs);
}

// The options must be final before `restart` builds the server from them. `adjust` comes after the
// default, so a derived fixture can override that too, and it runs here rather than in a
// constructor, where the derived override would not be called.
void ServerFixture::SetUp()
{
    options.testControl = true;
    adjust(options);
    restart();
}

void ServerFixture::restart()
{
    // The old server is destroyed before the new one is constructed. With the assignment alone,
    // both would exist for a moment with the same options, including the same data folder.
    server.reset();
    server = std::make_unique<TestServer>(options);
    ASSERT_TRUE(server->listen());
}

// An empty object means no body and no content type, not the text `{}`. No build header is sent;
// tests that need one use `callRaw`. The URL is built from the current server each time, so calls
// keep working after `restart`.
HttpResult ServerFixture::call(const QString& method, const QString& path, const QJsonObject& body, const QString& token)
{
    const QByteArray bytes = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    return tessarin::test::runTask(send(network, QUrl(server->baseUrl() + path), method, bytes,
                                        bytes.isEmpty() ? QByteArray() : QByteArrayLiteral("application/json"), token, {}));
}

// Sends the bytes untouched, so a test can post malformed JSON. The content type is set even for
// an empty body, and the build header only when `build` is not empty.
HttpResult ServerFixture::callRaw(const QString& method, const QString& path, const QByteArray& body, const QString& token,
                                  const QByteArray& build)
{
    return tessarin::test::runTask(send(network, QUrl(server->baseUrl() + path), method, body,
                                        QByteArrayLiteral("application/octet-stream"), token, build));
}

// The signature covers the device id, prekey id, public key and expiry together, so changing any
// of them calls for a new signature.
QByteArray ServerFixture::prekeySignature(const TestDevice& device, quint32 id, const QByteArray& pub, qint64 expiresAt)
{
    return SignedPrekey::sign(DeviceID::fromHex(device.deviceId), id, pub, expiresAt, device.signingKey);
}

// Builds a two-step chain: the account's identity key signs the certificate holding the device's
// signing key, and that signing key signs the prekey. The private halves of both X25519 keys are
// dropped, so these devices cannot decrypt anything. The device is neither added to the account
// nor made known to the server.
TestDevice ServerFixture::makeDevice(const TestAccount& account, quint32 prekeyId)
{
    TestDevice device;
    device.deviceId = DeviceID::random().hex();
    DeviceCert cert;
    cert.userID = UserID::fromHex(account.userId);
    cert.deviceID = DeviceID::fromHex(device.deviceId);
    cert.dkSigPub = device.signingKey.publicKey().raw();
    cert.dkDhPub = crypto::X25519PrivateKey::generate().publicKey().raw();
    cert.issuedAt = QDateTime::currentMSecsSinceEpoch();
    // Signing follows the last field assignment and precedes serialization, so that the signature
    // covers the final values and is part of the stored bytes.
    cert.sign(account.identity);
    device.cert = cert.serialized();
    device.prekeyId = prekeyId;
    device.prekeyPub = crypto::X25519PrivateKey::generate().publicKey().raw();
    // 7 × 86,400,000 ms = 604,800,000 ms, which is seven days from now.
    device.prekeyExpiresAt = QDateTime::currentMSecsSinceEpoch() + 7 * 86400000LL;
    device.prekeySig = prekeySignature(device, prekeyId, device.prekeyPub, device.prekeyExpiresAt);
    return device;
}

TestAccount ServerFixture::makeAccount(const QString& username)
{
    TestAccount account;
    account.userId = UserID::random().hex();
    account.username = username;
    account.ikDhPub = crypto::X25519PrivateKey::generate().publicKey().raw();
    // Comes after `userId` is set, because the certificate embeds it. The identity key already
    // exists through its member initializer.
    account.devices.append(makeDevice(account));
    return account;
}

// Byte fields travel as base64, since JSON has no binary type. `prekeyId` is widened to `qint64`
// because `QJsonValue` has no constructor for an unsigned 32-bit number and the conversion would
// be ambiguous.
QJsonObject ServerFixture::deviceBody(const TestDevice& device)
{
    return {{QStringLiteral("deviceId"), device.deviceId},
            {QStringLiteral("deviceCert"), b64(device.cert)},
            {QStringLiteral("platform"), 2},
            {QStringLiteral("spkId"), qint64(device.prekeyId)},
            {QStringLiteral("spkPub"), b64(device.prekeyPub)},
            {QStringLiteral("spkSig"), b64(device.prekeySig)},
            {QStringLiteral("spkExpiresAt"), device.prekeyExpiresAt}};
}

// Extends the body of the first device with the account's fields, so the account must have at
// least one device. Only public keys are included.
QJsonObject ServerFixture::registration(const TestAccount& account, const QString& inviteCode)
{
    QJsonObject body = deviceBody(account.devices.first());
    body.insert(QStringLiteral("inviteCode"), inviteCode);
    body.insert(QStringLiteral("username"), account.username);
    body.insert(QStringLiteral("userId"), account.userId);
    body.insert(QStringLiteral("ikSigPub"), b64(account.identity.publicKey().raw()));
    body.insert(QStringLiteral("ikDhPub"), b64(account.ikDhPub));
    return body;
}

HttpResult ServerFixture::login(TestAccount& account, int deviceIndex)
{
    // A reference, so that the token lands in the caller's account and not in a copy.
    TestDevice& device = account.device(deviceIndex);
    const HttpResult challenge = call(QStringLiteral("GET"), QStringLiteral("/v1/auth/challenge"));
    const QString nonce = challenge.json().value(QStringLiteral("nonce")).toString();
    // The signed message is the raw label, nonce and device id joined together. Nonce and id are
    // decoded from base64 and hex first, while the JSON below carries their text forms.
    const QByteArray message = label(Proto::DS::auth) + QByteArray::fromBase64(nonce.toLatin1())
                               + QByteArray::fromHex(device.deviceId.toLatin1());
    const HttpResult verified = call(QStringLiteral("POST"), QStringLiteral("/v1/auth/verify"),
                                     {{QStringLiteral("deviceId"), device.deviceId},
                                      {QStringLiteral("nonce"), nonce},
                                      {QStringLiteral("sig"), b64(device.signingKey.sign(message))}});
    // The statuses are left to the caller. After a refused login the token is overwritten with an
    // empty string, so an older one does not survive.
    device.token = verified.json().value(QStringLiteral("token")).toString();
    return verified;
}

TestAccount ServerFixture::signedUp(const QString& username)
{
    TestAccount account = makeAccount(username);
    const HttpResult registered = call(QStringLiteral("POST"), QStringLiteral("/v1/register"), registration(account));
    // `ASSERT_*` would not compile here, as it returns without a value; with `EXPECT_*` the test
    // is marked as failed and carries on.
    EXPECT_EQ(registered.status, 200) << registered.body.constData();
    const HttpResult verified = login(account);
    EXPECT_EQ(verified.status, 200) << verified.body.constData();
    return account;
}

// The first device authorizes the new one, so it must hold a token. The returned reference points
// into `account.devices` and may dangle once another device is appended.
TestDevice& ServerFixture::addDevice(TestAccount& account)
{
    account.devices.append(makeDevice(account));
    const HttpResult added = call(QStringLiteral("POST"), QStringLiteral("/v1/devices"), deviceBody(account.devices.last()),
                                  account.device().token);
    EXPECT_EQ(added.status, 204) << added.body.constData();
    const HttpResult verified = login(account, int(account.devices.size()) - 1);
    EXPECT_EQ(verified.status, 200) << verified.body.constData();
    return account.devices.last();
}

// An accepted upgrade answers 101. The token and build are inserted verbatim, so a test can pass
// ones the server should refuse.
int ServerFixture::upgradeStatus(const QString& token, const QByteArray& build)
{
    const QByteArray request = "GET /v1/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "X-QELV-Platform: macos\r\nX-QELV-Build: "
                               + build + "\r\nAuthorization: Bearer " + token.toLatin1() + "\r\n\r\n";
    return handshake(server->port(), request);
}

// The header names real ids, but ephemeral key, signature, wraps and ciphertext are constant
// filler of fixed sizes, so no recipient could verify or open it. Each call draws a new
// conversation id, while the message id comes from the caller, who can repeat it. Every listed
// device gets one wrap; an empty list gives none.
QByteArray ServerFixture::envelope(const TestAccount& from, const TestDevice& device, const QStringList& toDevices,
                                   const MessageID& messageId, Proto::MessageClass messageClass)
{
    MessageHeader header;
    header.messageClass = messageClass;
    header.conversationID = ConversationID::random();
    header.messageID = messageId;
    header.senderUserID = UserID::fromHex(from.userId);
    header.senderDeviceID = DeviceID::fromHex(device.deviceId);
    header.sentAtMillis = QDateTime::currentMSecsSinceEpoch();
    header.senderEphemeralPub = QByteArray(32, '\x07');
    Envelope envelope;
    envelope.hdr = header.encode();
    envelope.sig = QByteArray(64, '\x01');
    envelope.ct = QByteArrayLiteral("sealed body");
    for (const QString& deviceId : toDevices)
        envelope.wraps.append({DeviceID::fromHex(deviceId), QByteArray(48, '\x02')});
    return envelope.encode();
}

} // namespace tessarin::testserver::test
