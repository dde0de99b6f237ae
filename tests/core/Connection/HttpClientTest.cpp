// The REST calls' HTTP client against a loopback server that keeps its connections open:
// which connections carry which requests, what goes on the wire, and how a call ends when the
// server closes, stalls or the caller stops.
#include "TessarinCore/Connection/HttpClient.h"

#include "tests/support/RunTask.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace tessarin {
namespace {

// What the server does with one request: its raw answer, then whether it closes.
struct Reply {
    QByteArray bytes;
    bool close = false;
    bool hold = false; // say nothing and keep the connection
};

Reply kept(int status, const QByteArray& body)
{
    return {"HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n" + body,
            false, false};
}

// Answers requests in order from its queue, on connections it keeps open unless told to
// close, and counts the connections it was asked for.
class KeepAliveServer : public QObject {
public:
    KeepAliveServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                ++connections;
                sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            }
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // Closes every connection it holds, as a server does with idle ones.
    void closeAll()
    {
        for (QTcpSocket* socket : std::as_const(sockets))
            socket->disconnectFromHost();
        sockets.clear();
    }

    std::deque<Reply> replies;
    QList<QByteArray> requests; // raw, head and body
    QList<QTcpSocket*> sockets;
    int connections = 0;

private:
    void onReadable(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray& line : buffer.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer.size() < end + 4 + length)
                return;
            requests.append(buffer.left(end + 4 + length));
            buffer.remove(0, end + 4 + length);
            const Reply reply = replies.empty() ? Reply{{}, true, false} : replies.front();
            if (!replies.empty())
                replies.pop_front();
            if (reply.hold)
                continue;
            socket->write(reply.bytes);
            if (reply.close) {
                sockets.removeOne(socket);
                socket->disconnectFromHost();
                return;
            }
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

HttpClient::Request get(const QUrl& url)
{
    HttpClient::Request request;
    request.method = "GET";
    request.url = url;
    request.maxBodyBytes = 1 << 20;
    request.idleTimeout = std::chrono::seconds(10);
    return request;
}

HttpClient::Answer call(HttpClient& client, HttpClient::Request request, std::stop_token stop = {})
{
    return test::runTask(client.send(std::move(request), stop), std::chrono::seconds(10));
}

HttpClient::Failure failure(HttpClient& client, HttpClient::Request request, std::stop_token stop = {})
{
    try {
        call(client, std::move(request), stop);
    } catch (const HttpClient::Failure& error) {
        return error;
    }
    ADD_FAILURE() << "the call did not fail";
    return HttpClient::Failure(HttpClient::Failure::Kind::transfer, {});
}

TEST(HttpClientTest, CallsInTurnShareOneConnectionWhileTheServerKeepsIt)
{
    KeepAliveServer server;
    HttpClient client;
    const struct {
        const char* name;
        Reply reply;
        int connectionsAfter; // the server's count once the call is answered
        int idleAfter;
    } calls[] = {
        {"first", kept(200, "one"), 1, 1},
        {"on the same connection", kept(404, "two"), 1, 1},
        {"the server says it closes", {"HTTP/1.1 200 X\r\nContent-Length: 1\r\nConnection: close\r\n\r\n3"}, 1, 0},
        {"a new one", kept(200, "four"), 2, 1},
        {"a body to the close", {"HTTP/1.1 200 X\r\n\r\nfive", true}, 2, 0},
        {"chunked", {"HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nsix\r\n0\r\n\r\n"}, 3, 1},
        {"more than the answer", {"HTTP/1.1 200 X\r\nContent-Length: 5\r\n\r\nseven!!"}, 3, 0},
        {"after that a new one", kept(200, "eight"), 4, 1},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        server.replies.push_back(c.reply);
        const HttpClient::Answer answer = call(client, get(server.url(QStringLiteral("/v1/x"))));
        EXPECT_NE(answer.status, 0);
        EXPECT_EQ(server.connections, c.connectionsAfter);
        EXPECT_EQ(client.idleConnections(), c.idleAfter);
    }
    EXPECT_EQ(server.requests.size(), std::size(calls)) << "nothing was sent twice";
}

TEST(HttpClientTest, CallsAtOnceUseAtMostSixConnectionsAndTheRestWaitForOne)
{
    KeepAliveServer server;
    HttpClient client;
    constexpr int calls = HttpClient::maxConnectionsPerServer + 3;
    std::vector<QCoro::Task<HttpClient::Answer>> tasks;
    for (int i = 0; i < calls; ++i) {
        server.replies.push_back(kept(200, QByteArray::number(i)));
        tasks.push_back(client.send(get(server.url(QStringLiteral("/%1").arg(i)))));
    }
    auto all = [&tasks]() -> QCoro::Task<QList<QByteArray>> {
        QList<QByteArray> bodies;
        for (QCoro::Task<HttpClient::Answer>& task : tasks)
            bodies.append((co_await std::move(task)).body);
        co_return bodies;
    };
    const QList<QByteArray> bodies = test::runTask(all(), std::chrono::seconds(10));
    ASSERT_EQ(bodies.size(), calls);
    EXPECT_EQ(server.requests.size(), calls);
    EXPECT_EQ(server.connections, HttpClient::maxConnectionsPerServer);
    EXPECT_EQ(client.idleConnections(), HttpClient::maxConnectionsPerServer);

    // A call that stops while it waits gives its place to the next one.
    for (int i = 0; i < HttpClient::maxConnectionsPerServer; ++i)
        server.replies.push_back({{}, false, true});
    server.replies.push_back(kept(200, "after the wait"));
    tasks.clear();
    for (int i = 0; i < HttpClient::maxConnectionsPerServer; ++i) {
        HttpClient::Request held = get(server.url({}));
        held.idleTimeout = std::chrono::milliseconds(200);
        tasks.push_back(client.send(held));
    }
    std::stop_source stop;
    auto stopped = client.send(get(server.url({})), stop.get_token());
    auto waiting = client.send(get(server.url({})));
    stop.request_stop();
    auto last = [&]() -> QCoro::Task<QByteArray> {
        try {
            co_await std::move(stopped);
            ADD_FAILURE() << "the stopped call went through";
        } catch (const HttpClient::Failure&) {
        }
        for (QCoro::Task<HttpClient::Answer>& task : tasks) {
            try {
                co_await std::move(task);
            } catch (const HttpClient::Failure&) {
            }
        }
        co_return (co_await std::move(waiting)).body;
    };
    EXPECT_EQ(test::runTask(last(), std::chrono::seconds(10)), "after the wait");
}

// Nothing gives a connection to a call that waits for one once its client is gone.
TEST(HttpClientTest, CallsWaitingForAConnectionEndWhenTheClientGoes)
{
    const struct {
        const char* name;
        std::chrono::milliseconds idleTimeout;
    } cases[] = {
        {"with a time-out", std::chrono::seconds(30)},
        {"without one", std::chrono::milliseconds(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeepAliveServer server;
        auto client = std::make_unique<HttpClient>();
        std::vector<std::stop_source> holders(HttpClient::maxConnectionsPerServer);
        std::vector<QCoro::Task<HttpClient::Answer>> holding;
        for (std::stop_source& holder : holders) {
            server.replies.push_back({{}, false, true});
            holding.push_back(client->send(get(server.url({})), holder.get_token()));
        }
        HttpClient::Request request = get(server.url({}));
        request.idleTimeout = c.idleTimeout;
        QCoro::Task<HttpClient::Answer> waiting = client->send(request);
        client.reset();
        auto ending = [&]() -> QCoro::Task<QString> {
            try {
                co_await std::move(waiting);
            } catch (const HttpClient::Failure& error) {
                co_return error.text();
            }
            co_return QStringLiteral("answered");
        };
        EXPECT_EQ(test::runTask(ending(), std::chrono::seconds(10)), QStringLiteral("操作已取消"));

        for (std::stop_source& holder : holders)
            holder.request_stop();
        auto stopped = [&]() -> QCoro::Task<int> {
            int ended = 0;
            for (QCoro::Task<HttpClient::Answer>& task : holding) {
                try {
                    co_await std::move(task);
                } catch (const HttpClient::Failure&) {
                    ++ended;
                }
            }
            co_return ended;
        };
        EXPECT_EQ(test::runTask(stopped(), std::chrono::seconds(10)), HttpClient::maxConnectionsPerServer);
    }
}

// A close before the answer tells that the request was never read only on a connection kept from
// an earlier answer; on a new one the server may have carried it out already.
TEST(HttpClientTest, ARequestGoesAgainOnlyWhenAKeptConnectionClosedBeforeItsAnswer)
{
    const struct {
        const char* name;
        const char* method;
        bool onKeptConnection;
        int dropped; // requests the server reads and closes on without a word
        bool answered;
        int sent;        // requests the server received for the call
        int connections; // connections the call opened
    } cases[] = {
        {"a GET on a new connection", "GET", false, 1, false, 1, 1},
        {"a POST on a new connection", "POST", false, 1, false, 1, 1},
        {"a GET on a kept connection", "GET", true, 1, true, 2, 1},
        {"a POST on a kept connection", "POST", true, 1, true, 2, 1},
        {"a POST dropped on the new connection too", "POST", true, 2, false, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeepAliveServer server;
        HttpClient client;
        if (c.onKeptConnection) {
            server.replies.push_back(kept(200, "first"));
            call(client, get(server.url(QStringLiteral("/first"))));
            ASSERT_EQ(client.idleConnections(), 1);
        }
        const int sentBefore = int(server.requests.size());
        const int connectionsBefore = server.connections;
        for (int i = 0; i < c.dropped; ++i)
            server.replies.push_back({{}, true, false});
        server.replies.push_back(kept(200, "answer"));
        HttpClient::Request request = get(server.url(QStringLiteral("/v1/x")));
        request.method = c.method;
        if (c.answered) {
            EXPECT_EQ(call(client, request).body, "answer");
        } else {
            const HttpClient::Failure dropped = failure(client, request);
            EXPECT_EQ(dropped.kind(), HttpClient::Failure::Kind::transfer);
        }
        EXPECT_EQ(server.requests.size() - sentBefore, c.sent);
        EXPECT_EQ(server.connections - connectionsBefore, c.connections);
    }
}

TEST(HttpClientTest, AKeptConnectionThatClosedOrStartedAnAnswerIsNotUsedAgain)
{
    KeepAliveServer server;
    HttpClient client;
    server.replies.push_back(kept(200, "first"));
    call(client, get(server.url(QStringLiteral("/a"))));
    ASSERT_EQ(client.idleConnections(), 1);

    // Closed while idle, before the client saw it go: the request goes on a new one.
    server.replies.push_back(kept(200, "second"));
    server.closeAll();
    EXPECT_EQ(call(client, get(server.url(QStringLiteral("/b")))).body, "second");
    EXPECT_EQ(server.connections, 2);
    EXPECT_EQ(server.requests.size(), 2);

    // A request whose answer had begun is not sent again.
    server.replies.push_back({"HTTP/1.1 200 X\r\nContent-Length: 10\r\n\r\nabc", true});
    server.replies.push_back(kept(200, "never asked for"));
    EXPECT_EQ(failure(client, get(server.url(QStringLiteral("/e")))).text(), QStringLiteral("连接在应答结束前关闭"));
    EXPECT_EQ(server.requests.size(), 3);
}

// Bytes a server sends after a whole answer may reach the client only once the next call took the
// connection; read then, they would be that call's answer.
TEST(HttpClientTest, BytesAfterAnAnswerAreNeverTakenForTheNextOne)
{
    KeepAliveServer server;
    HttpClient client;
    server.replies.push_back(kept(200, "first"));
    server.replies.push_back(kept(200, "second"));
    auto twoCalls = [&]() -> QCoro::Task<QByteArray> {
        co_await client.send(get(server.url(QStringLiteral("/a"))));
        // In the turn that read the first answer, before the next call takes its connection.
        QTcpSocket* const socket = server.sockets.last();
        socket->write(kept(200, "late").bytes);
        socket->flush();
        co_return (co_await client.send(get(server.url(QStringLiteral("/b"))))).body;
    };
    EXPECT_EQ(test::runTask(twoCalls(), std::chrono::seconds(10)), "second");
    EXPECT_EQ(server.connections, 2);
}

TEST(HttpClientTest, WritesTheRequestAndRefusesHeadersThatWouldBreakIt)
{
    KeepAliveServer server;
    HttpClient client;
    server.replies.push_back(kept(200, "{}"));
    HttpClient::Request post = get(server.url(QStringLiteral("/v1/things?since=5&a%20b=x%26y")));
    post.method = "POST";
    post.headers = {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}};
    post.body = QByteArray("{\"k\":1}");
    call(client, post);
    const QByteArray port = QByteArray::number(server.url({}).port());
    EXPECT_EQ(server.requests.last(), "POST /v1/things?since=5&a%20b=x%26y HTTP/1.1\r\nHost: 127.0.0.1:" + port
                                          + "\r\nAuthorization: Bearer t\r\nContent-Type: application/json\r\n"
                                            "Content-Length: 7\r\n\r\n{\"k\":1}");

    server.replies.push_back(kept(200, "{}"));
    HttpClient::Request empty = get(server.url({}));
    empty.method = "DELETE";
    call(client, empty);
    EXPECT_EQ(server.requests.last(), "DELETE / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n");

    const std::pair<QByteArray, QByteArray> unsafe[] = {
        {"Authorization", "Bearer t\r\nX-Evil: 1"},
        {"Authorization", "Bearer t\nX-Evil: 1"},
        {"X Evil", "1"},
        {"X-Evil:", "1"},
        {"", "1"},
    };
    for (const auto& header : unsafe) {
        SCOPED_TRACE(header.first.toStdString());
        HttpClient::Request request = get(server.url({}));
        request.headers = {header};
        EXPECT_EQ(failure(client, request).kind(), HttpClient::Failure::Kind::transfer);
    }
    EXPECT_EQ(server.requests.size(), 2) << "nothing of a refused request is sent";
}

TEST(HttpClientTest, AStalledOrStoppedCallEndsAndItsConnectionIsNotKept)
{
    KeepAliveServer server;
    HttpClient client;

    server.replies.push_back({{}, false, true});
    HttpClient::Request stalled = get(server.url({}));
    stalled.idleTimeout = std::chrono::milliseconds(50);
    const HttpClient::Failure timedOut = failure(client, stalled);
    EXPECT_EQ(timedOut.kind(), HttpClient::Failure::Kind::transfer);
    EXPECT_EQ(timedOut.text(), QStringLiteral("请求超时"));

    server.replies.push_back({{}, false, true});
    std::stop_source stop;
    QTimer::singleShot(20, [&stop] { stop.request_stop(); });
    EXPECT_EQ(failure(client, get(server.url({})), stop.get_token()).kind(), HttpClient::Failure::Kind::transfer);
    EXPECT_EQ(client.idleConnections(), 0);

    std::stop_source stoppedBefore;
    stoppedBefore.request_stop();
    const std::size_t sent = server.requests.size();
    EXPECT_EQ(failure(client, get(server.url({})), stoppedBefore.get_token()).kind(),
              HttpClient::Failure::Kind::transfer);
    EXPECT_EQ(server.requests.size(), sent);

    // An answer too large is cut off; a server that is not HTTP is told apart.
    server.replies.push_back({"HTTP/1.1 200 X\r\nContent-Length: 1099511627776\r\n\r\nab"});
    EXPECT_EQ(failure(client, get(server.url({}))).kind(), HttpClient::Failure::Kind::tooLarge);
    server.replies.push_back({"<html>hello</html>"});
    EXPECT_EQ(failure(client, get(server.url({}))).kind(), HttpClient::Failure::Kind::notHttp);
    EXPECT_EQ(client.idleConnections(), 0);
}

// The time-out counts a trickle as silence: a server that sends a byte now and then cannot keep a
// call waiting for ever, while an answer that keeps coming in sizeable pieces is read to its end.
TEST(HttpClientTest, ATrickleEndsAtTheTimeOutWhileASlowSteadyAnswerArrives)
{
    const struct {
        const char* name;
        int pieceBytes;
        bool answered;
    } cases[] = {
        {"a byte at a time", 1, false},
        {"four kilobytes at a time", 4096, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeepAliveServer server;
        HttpClient client;
        const QByteArray body(128 * 4096, 'x');
        const QByteArray answer = "HTTP/1.1 200 X\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        server.replies.push_back({{}, false, true});
        qsizetype sent = 0;
        QTimer pieces;
        // Far more pieces than the time-out holds, each well inside it.
        QObject::connect(&pieces, &QTimer::timeout, [&] {
            if (server.sockets.isEmpty() || server.requests.isEmpty() || sent >= answer.size())
                return;
            server.sockets.last()->write(answer.mid(sent, c.pieceBytes));
            sent += c.pieceBytes;
        });
        pieces.start(10);
        HttpClient::Request request = get(server.url({}));
        request.idleTimeout = std::chrono::milliseconds(500);
        if (c.answered) {
            EXPECT_EQ(call(client, request).body, body);
        } else {
            const HttpClient::Failure timedOut = failure(client, request);
            EXPECT_EQ(timedOut.kind(), HttpClient::Failure::Kind::transfer);
            EXPECT_EQ(timedOut.text(), QStringLiteral("请求超时"));
        }
    }
}

// A certificate for 127.0.0.1 that nobody vouches for.
const char kUntrustedCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBjzCCATagAwIBAgIUKDMhMZW5lCAluansGNlxJyMhYDAwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIyMTA3MDEzM1oYDzIxMjYxMTI3
MDcwMTMzWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATRv2PkQ/bHzUQY7bBYKZtDvQbaBb0ZZHETjjKh9cNS2Vbd1xtTXmDR
xJsemZE1gSC9gaSO8P9OG1krmPa48quxo2QwYjAdBgNVHQ4EFgQUpXmt0EmNPSBJ
/h00cvC04or8wi4wHwYDVR0jBBgwFoAUpXmt0EmNPSBJ/h00cvC04or8wi4wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0cAMEQC
ID1Ue1yRcZ7xx/wW6rH97iHB6ZqLFCg4xqAOv3HqZpl+AiBM7fjuwcTb51Za8gcG
cITMrjSyEd8AsPr8L/YZB1V3HA==
-----END CERTIFICATE-----
)";
const char kUntrustedKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgFcPHYKL87KVn/nAb
zf0op1S8WgiUf+LGJ7fIWIFscGqhRANCAATRv2PkQ/bHzUQY7bBYKZtDvQbaBb0Z
ZHETjjKh9cNS2Vbd1xtTXmDRxJsemZE1gSC9gaSO8P9OG1krmPa48qux
-----END PRIVATE KEY-----
)";

TEST(HttpClientTest, AnHttpsRequestGoesOnlyInsideVerifiedTls)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    HttpClient client;
    HttpClient::Request request = get(QUrl(QStringLiteral("https://127.0.0.1/v1/x")));
    request.headers = {{"Authorization", "Bearer secret-token"}};

    // What reaches a server that only listens: a TLS hello, never the request in clear text.
    QTcpServer listening;
    listening.listen(QHostAddress::LocalHost, 0);
    QByteArray received;
    QObject::connect(&listening, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = listening.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&received, socket] {
            received += socket->readAll();
            socket->disconnectFromHost();
        });
    });
    request.url.setPort(listening.serverPort());
    EXPECT_EQ(failure(client, request).kind(), HttpClient::Failure::Kind::transfer);
    ASSERT_FALSE(received.isEmpty());
    EXPECT_EQ(received.front(), '\x16') << "a TLS handshake record";
    EXPECT_FALSE(received.contains("secret-token"));

    // A server whose certificate nobody vouches for gets no request.
    QSslServer tls;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(QByteArray(kUntrustedCertificate)));
    configuration.setPrivateKey(QSslKey(QByteArray(kUntrustedKey), QSsl::Ec));
    tls.setSslConfiguration(configuration);
    tls.listen(QHostAddress::LocalHost, 0);
    int requests = 0;
    QObject::connect(&tls, &QSslServer::pendingConnectionAvailable, [&] {
        QTcpSocket* socket = tls.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&requests] { ++requests; });
    });
    request.url.setPort(tls.serverPort());
    EXPECT_EQ(failure(client, request).kind(), HttpClient::Failure::Kind::transfer);
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(client.idleConnections(), 0);
}

} // namespace
} // namespace tessarin
