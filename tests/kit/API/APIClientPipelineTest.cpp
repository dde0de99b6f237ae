// The request pipeline: URL and headers, status classification, error envelope, token rules,
// endpoint failure reports and the WebSocket URL.
#include "tests/kit/API/APIClientFixture.h"

#include "TessarinBuildInfo.h"
#include "TessarinCore/Protocol/ClientReleaseIdentity.h"

#include <QSignalSpy>

#include <QJsonDocument>

#include <stop_token>
#include <vector>

using namespace tessarin;
using namespace tessarin::test;

namespace {
using APIClientPipelineTest = APIClientFixture;
} // namespace

TEST_F(APIClientPipelineTest, BuildsURLHeadersAndBody)
{
    signIn();
    server.enqueue(200, "{}");
    // The space in a name must become %20 and the ampersand in a value %26. Left as it is, the
    // ampersand would split "x&y" into a second parameter.
    run(client->send("GET", "/v1/things", std::nullopt, {{"since", "5"}, {"a b", "x&y"}}, true));
    const RecordedRequest& get = server.last();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, "/v1/things");
    EXPECT_EQ(get.query, "since=5&a%20b=x%26y");
    EXPECT_EQ(get.header("X-QELV-Platform"), "macos");
    EXPECT_EQ(get.header("X-QELV-Build"), QByteArray::number(TESSARIN_BUILD_NUMBER));
    EXPECT_EQ(get.header("Authorization"), "Bearer tok-123");
    // No body was passed, so there is no content type to declare.
    EXPECT_FALSE(get.hasHeader("Content-Type"));

    server.enqueue(200, "{}");
    // The token from signIn() is still set. The final false alone has to keep it out of the
    // request.
    run(client->send("POST", "/v1/things", QJsonObject{{"k", 1}}, {}, false));
    const RecordedRequest& post = server.last();
    EXPECT_EQ(post.method, "POST");
    EXPECT_FALSE(post.hasQuery) << "an empty query list adds no '?'";
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    EXPECT_FALSE(post.hasHeader("Authorization")) << "unauthenticated calls never carry the token";
    EXPECT_EQ(post.json(), (QJsonObject{{"k", 1}}));
}

TEST_F(APIClientPipelineTest, KeepsThePathPrefixOfTheBaseURL)
{
    // With or without the closing slash, the prefix and the endpoint path must join with exactly
    // one slash between them.
    for (const QString& prefix : {QStringLiteral("/api"), QStringLiteral("/api/")}) {
        QUrl base = server.baseURL();
        base.setPath(prefix);
        // The client's own configuration keeps the bare server URL, so the prefix can reach the
        // request just through the URL that select() returns for this call.
        routes->base = base;
        server.enqueue(200, "{}");
        run(client->send("GET", "/v1/things", std::nullopt, {}, false));
        EXPECT_EQ(server.last().path, "/api/v1/things") << prefix.toStdString();
    }
}

TEST_F(APIClientPipelineTest, ClassifiesStatuses)
{
    // accepted lists statuses the caller wants back as a response although they would otherwise be
    // errors. reportedFailures is the number of times the route object was told that its endpoint
    // failed.
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QSet<int> accepted;
        bool succeeds;
        QString code;
        QString message;
        int reportedFailures;
    };
    const QByteArray envelope = R"({"error":{"code":"conflict","message":"try again"},"extra":1})";
    // Two decisions are checked apart from each other. Whether the call succeeds depends on the
    // status and the accepted set; whether the endpoint is reported depends on the status alone,
    // so an accepted 503 returns a response and still counts one report, while a 409 counts none.
    // The envelope's code and message are used together or not at all: if one is absent or not a
    // string, the code is "unknown" and the message empty.
    const Case cases[] = {
        {"204 empty", 204, "", {}, true, {}, {}, 0},
        {"200", 200, "[1]", {}, true, {}, {}, 0},
        {"409 accepted", 409, envelope, {409}, true, {}, {}, 0},
        {"409 not accepted", 409, envelope, {}, false, "conflict", "try again", 0},
        {"503", 503, envelope, {}, false, "conflict", "try again", 1},
        {"503 accepted", 503, envelope, {503}, true, {}, {}, 1},
        {"code without message", 400, R"({"error":{"code":"bad"}})", {}, false, "unknown", "", 0},
        {"code not a string", 400, R"({"error":{"code":5,"message":"m"}})", {}, false, "unknown", "", 0},
        {"html page", 502, "<html>bad gateway</html>", {}, false, "unknown", "", 1},
        {"empty body", 404, "", {}, false, "unknown", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reports pile up in the list, so it is emptied to count those of this row.
        routes->failed.clear();
        server.enqueue(c.status, c.body);
        auto task = client->send("POST", "/v1/x", std::nullopt, {}, false, c.accepted);
        if (c.succeeds) {
            const APIClient::Response response = run(std::move(task));
            EXPECT_EQ(response.status, c.status);
            EXPECT_EQ(response.body, c.status == 204 ? QByteArray() : c.body);
        } else {
            const APIClient::APIError error = apiFailure(std::move(task));
            EXPECT_EQ(error.kind(), APIClient::APIError::Kind::http);
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(routes->failed.size(), c.reportedFailures);
        if (c.reportedFailures > 0) {
            // The reported URL is the base that select() gave out, without the request path.
            EXPECT_EQ(routes->failed.first(), server.baseURL());
        }
    }
    EXPECT_EQ(server.requests().size(), std::size(cases)) << "nothing is retried";
}

TEST_F(APIClientPipelineTest, A401IsUnauthorizedUnlessTheDeviceIsRevoked)
{
    struct Case {
        const char* name;
        bool authenticated;
        QByteArray body;
        APIClient::APIError::Kind kind;
        bool revoked;
    };
    // Kind and isUnauthorized() are separate answers. The kind is unauthorized just for a call
    // that carried the token and was not told device_revoked; a refused login and a revoked device
    // keep the kind http, and with it the server's code. isUnauthorized() holds for all four rows,
    // since each is a 401.
    const Case cases[] = {
        {"expired token", true, R"({"error":{"code":"token_expired","message":"m"}})",
         APIClient::APIError::Kind::unauthorized, false},
        {"no envelope", true, "", APIClient::APIError::Kind::unauthorized, false},
        {"revoked", true, R"({"error":{"code":"device_revoked","message":"gone"}})", APIClient::APIError::Kind::http,
         true},
        {"login refused", false, R"({"error":{"code":"bad_signature","message":"m"}})",
         APIClient::APIError::Kind::http, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the token again for each row, so a row that lost it cannot affect the next.
        signIn();
        server.enqueue(401, c.body);
        const APIClient::APIError error = apiFailure(client->send("GET", "/v1/x", std::nullopt, {}, c.authenticated));
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_TRUE(error.isUnauthorized());
        EXPECT_EQ(error.isDeviceRevoked(), c.revoked);
        EXPECT_EQ(client->token(), QStringLiteral("tok-123")) << "a refused request leaves the token alone";
    }
}

TEST_F(APIClientPipelineTest, WithoutATokenNothingIsSentButTheRouterIsAskedFirst)
{
    // signIn() was not called, so the client has no token although the call asks for one.
    const APIClient::APIError error = apiFailure(client->send("GET", "/v1/x", std::nullopt, {}, true));
    EXPECT_EQ(error.kind(), APIClient::APIError::Kind::unauthorized);
    EXPECT_TRUE(server.requests().isEmpty());

    routes->selectionFailure = "no endpoint reachable";
    // This call has no token either, yet it fails with the routing error. That pins the order: the
    // endpoint is selected first and the token is checked after it.
    const APIClient::APIError routing = apiFailure(client->send("GET", "/v1/x", std::nullopt, {}, true));
    EXPECT_EQ(routing.kind(), APIClient::APIError::Kind::transport);
    EXPECT_EQ(routing.text(), "no endpoint reachable");

    // The failure text is still set, but select() looks at the cancel flag first. The cancellation
    // must come through as OperationCancelled and not be wrapped in an APIError.
    routes->cancelSelection = true;
    failure<OperationCancelled>(client->send("GET", "/v1/x", std::nullopt, {}, false));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(APIClientPipelineTest, ABrokenTransferReportsTheEndpointUnlessCancelled)
{
    server.enqueue(CannedResponse::dropConnection());
    const APIClient::APIError dropped = apiFailure(client->send("GET", "/v1/x", std::nullopt, {}, false));
    EXPECT_EQ(dropped.kind(), APIClient::APIError::Kind::transport);
    EXPECT_FALSE(dropped.text().isEmpty());
    EXPECT_EQ(routes->failed, QList<QUrl>{server.baseURL()});

    // A status line followed by a cut-off body is a failed transfer, not a 200.
    routes->failed.clear();
    // The status has already arrived as 200 when the connection ends, so success may not be
    // decided before the whole body is in.
    server.enqueue(CannedResponse::truncated(200, R"({"ok":)"));
    const APIClient::APIError truncated = apiFailure(client->send("POST", "/v1/x", std::nullopt, {}, false));
    EXPECT_EQ(truncated.kind(), APIClient::APIError::Kind::transport);
    EXPECT_EQ(routes->failed, QList<QUrl>{server.baseURL()});

    routes->failed.clear();
    server.enqueue(CannedResponse::holdForever());
    std::stop_source stop;
    // The stop is requested once the server has recorded the request, so it hits a transfer in
    // progress and not a call that has yet to start.
    QObject::connect(&server, &FakeHttpServer::requestRecorded, [&stop] { stop.request_stop(); });
    const APIClient::APIError cancelled =
        apiFailure(client->send("GET", "/v1/x", std::nullopt, {}, false, {}, stop.get_token()));
    // A stop during the transfer gives the same kind as a broken connection, unlike a cancelled
    // selection. What sets it apart here is that no endpoint is reported, since the caller and not
    // the network ended it.
    EXPECT_EQ(cancelled.kind(), APIClient::APIError::Kind::transport);
    EXPECT_TRUE(routes->failed.isEmpty());
}

// A call that ends after its client went has no router left to report to.
TEST_F(APIClientPipelineTest, ACallWaitingForAConnectionFailsWhenItsClientGoes)
{
    // The held calls have to use up the connections the client opens to one server. With fewer of
    // them the POST would be sent at once instead of waiting.
    constexpr int connections = 6;
    std::vector<std::stop_source> holders(connections);
    std::vector<QCoro::Task<APIClient::Response>> holding;
    for (std::stop_source& holder : holders) {
        server.enqueue(CannedResponse::holdForever());
        // A QCoro task starts running when it is created, so each request is under way before
        // anything awaits it. The tasks are kept to be awaited at the end.
        holding.push_back(client->send("GET", "/v1/held", std::nullopt, {}, false, {}, holder.get_token()));
    }
    QCoro::Task<APIClient::Response> waiting = client->send("POST", "/v1/waiting", std::nullopt, {}, false);
    // Destroys the route object too, as the client owns it. The fixture's plain pointer is cleared
    // next so that nothing can follow it.
    client.reset();
    routes = nullptr;
    EXPECT_EQ(apiFailure(std::move(waiting)).kind(), APIClient::APIError::Kind::transport);

    // The held calls are stopped and awaited as well, so none of them is still open when the test
    // body ends.
    for (std::stop_source& holder : holders)
        holder.request_stop();
    for (QCoro::Task<APIClient::Response>& task : holding)
        EXPECT_EQ(apiFailure(std::move(task)).kind(), APIClient::APIError::Kind::transport);
}

TEST_F(APIClientPipelineTest, AnAnswerTooLargeToHoldIsRefusedBeforeItIsRead)
{
    constexpr qint64 endless = 512LL * 1024 * 1024;
    for (const OversizedAnswer& c : oversizedAnswers(endless)) {
        SCOPED_TRACE(c.name);
        routes->failed.clear();
        // The server keeps a running total over all rows, so the row's own share is the difference
        // from here.
        const qint64 before = server.streamedBytes();
        server.enqueue(c.response);
        const APIClient::APIError error = apiFailure(client->send("GET", "/v1/moments", std::nullopt, {}, false));
        // The server's answer is unusable, the network is fine.
        EXPECT_EQ(error.kind(), APIClient::APIError::Kind::decoding);
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("/v1/moments: "))) << error.text().toStdString();
        EXPECT_TRUE(routes->failed.isEmpty());
        // A quarter of 512 MiB is 128 MiB. The bound is loose because the server can push data
        // into socket buffers before it notices that the client has gone; it still proves that the
        // body was not read to its end.
        EXPECT_LT(server.streamedBytes() - before, endless / 4);
    }
}

TEST(APIClientTest, DerivesTheWebSocketURL)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://chat.example.org", "wss://chat.example.org/v1/ws"},
        {"https://chat.example.org/api/", "wss://chat.example.org/v1/ws"},
        {"http://h:8080/api", "ws://h:8080/v1/ws"},
        {"HTTPS://h", "wss://h/v1/ws"},
        {"http://u:p@h:1/x?q=1#f", "ws://u:p@h:1/v1/ws?q=1#f"},
    };
    for (const auto& [base, expected] : cases) {
        APIClient client(APIClient::Configuration{QUrl(base), 20});
        EXPECT_EQ(client.webSocketURL().toString(), QString::fromLatin1(expected)) << base;
    }
}

TEST_F(APIClientPipelineTest, A426AnnouncesTheUpgradeOnceAndFails)
{
    // The signal comes from one instance shared by the whole process, so the spy is set up inside
    // the test and counts from this point.
    QSignalSpy announced(&ClientReleaseIdentity::instance(), &ClientReleaseIdentity::upgradeRequired);
    server.enqueue(426, R"({"error":{"code":"client_outdated","message":"update"}})");
    const APIClient::APIError error = apiFailure(client->send("GET", "/v1/x", std::nullopt, {}, false));
    EXPECT_EQ(error.kind(), APIClient::APIError::Kind::http);
    EXPECT_EQ(error.status(), 426);
    EXPECT_EQ(error.code(), "client_outdated");
    EXPECT_EQ(announced.count(), 1);

    // The code speaks of an upgrade but the status is 409, so the count has to stay at 1.
    server.enqueue(409, R"({"error":{"code":"upgrade_required","message":""}})");
    apiFailure(client->send("GET", "/v1/x", std::nullopt, {}, false));
    EXPECT_EQ(announced.count(), 1) << "only the status announces an upgrade";
}

TEST_F(APIClientPipelineTest, TheTokenNeverTravelsInClearTextToAnotherHost)
{
    signIn();
    // Plain http to a host that is not the local machine. The address is from a range reserved for
    // documentation, so even a request sent by mistake would reach no real server.
    routes->base = QUrl("http://192.0.2.1:9");
    const APIClient::APIError refused = apiFailure(client->send("GET", "/v1/x", std::nullopt, {}, true));
    EXPECT_EQ(refused.kind(), APIClient::APIError::Kind::transport);
    // Downloads take another path through the client than send(), so the same refusal is checked
    // there.
    EXPECT_EQ(apiFailure(client->downloadBlob(BlobID::random(), "unused")).kind(), APIClient::APIError::Kind::transport);
    EXPECT_TRUE(routes->failed.isEmpty()) << "nothing was sent, so no endpoint failed";

    // Still plain http, but the name stands for the local machine, so the token may go along. The
    // host differs from the server's own URL just in spelling.
    QUrl local = server.baseURL();
    local.setHost("localhost");
    routes->base = local;
    server.enqueue(204, "");
    run(client->send("GET", "/v1/x", std::nullopt, {}, true));
    EXPECT_EQ(server.last().header("Authorization"), "Bearer tok-123");
}

TEST(APIClientRouterTest, AConfiguredServerIsTheOnlyEndpoint)
{
    FakeHttpServer server;
    APIClient client(APIClient::Configuration{server.baseURL(), 20});
    // Folds both outcomes into one number: the status of a response or of an HTTP error, and -1
    // for a failure that has no status, such as a broken transfer.
    const auto statusOf = [&client] {
        try {
            return runTask(client.send("GET", "/v1/x", std::nullopt, {}, false)).status;
        } catch (const APIClient::APIError& error) {
            return error.kind() == APIClient::APIError::Kind::http ? error.status() : -1;
        }
    };
    server.enqueue(503, "");
    EXPECT_EQ(statusOf(), 503);
    // The 503 before this marks a bad answer, but a sole endpoint must stay selectable, so the
    // next call has to reach the same server.
    server.enqueue(200, "{}");
    EXPECT_EQ(statusOf(), 200) << "with one endpoint there is nothing to fail over to";
    EXPECT_EQ(server.requests().size(), 2);
}
