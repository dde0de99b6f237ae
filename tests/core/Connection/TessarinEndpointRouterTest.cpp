/*
 * Checks which base URLs stand for a service with two endpoints, and how the router picks one of
 * the two by asking for /healthz. Most tests run on RouterFixture, which joins two loopback
 * servers, a clock moved by hand and the router under test. A test swaps a server's answer, marks
 * an endpoint as failed or moves the clock, then calls select. The number of requests each server
 * has recorded tells a fresh probe from a cached or skipped endpoint, so the counts matter as much
 * as the URL returned.
 */
#include "TessarinCore/Connection/TessarinEndpointRouter.h"

#include "TessarinCore/Connection/NetworkError.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "tests/core/Connection/LoopbackHttpServer.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>

#include <memory>

using namespace tessarin;
using tessarin::test::LoopbackHttpServer;
using tessarin::test::runTask;

namespace {
// The probe needs ok to be the JSON value true; the cases in UnhealthyAnswersAreSkipped depart
// from this answer one way at a time.
QByteArray healthy() { return LoopbackHttpServer::response(200, R"({"ok":true,"version":"x"})"); }

// Two loopback servers standing in for the built-in endpoints, and a clock the test moves.
struct RouterFixture {
    // Member order matters: both servers must be listening before endpoints reads their ports, and
    // router comes last because it uses network, now and endpoints.
    LoopbackHttpServer primary{[](const QByteArray&) { return healthy(); }};
    LoopbackHttpServer fallback{[](const QByteArray&) { return healthy(); }};
    QNetworkAccessManager network;
    // Milliseconds, so adding 15'000 moves the router's clock by fifteen seconds without any
    // waiting.
    qint64 now = 1'000'000;
    TessarinServer::Endpoints endpoints{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(primary.port())),
                                        QUrl(QStringLiteral("http://127.0.0.1:%1").arg(fallback.port())),
                                        QStringLiteral("alias.invalid")};
    // This base differs from both endpoints in scheme and port, yet it expands to the pair: select
    // returns one of the endpoints, not this URL.
    TessarinEndpointRouter router{QUrl(QStringLiteral("https://127.0.0.1")), &network, [this] { return now; },
                                  endpoints};

    // Runs the coroutine to its end, so an exception from the selection reaches the calling test.
    QUrl select() { return runTask(router.select()); }
};
} // namespace

TEST(TessarinEndpointRouterTest, ExpandsOnlyUrlsNamingTheBuiltInService)
{
    const TessarinServer::Endpoints endpoints{QUrl(QStringLiteral("https://chat.example")),
                                              QUrl(QStringLiteral("https://192.0.2.1:2053")),
                                              QStringLiteral("alias.example")};
    struct Case {
        const char* url;
        bool expands;
    };
    // An explicit 443 and a lone slash equal the bare https form, and the host ignores case. The
    // alias counts only together with the fallback's port: alias.example:2053 expands, while
    // alias.example and chat.example:2053 do not.
    const Case cases[] = {
        {"https://chat.example", true},
        {"https://chat.example/", true},
        {"https://chat.example:443", true},
        {"https://CHAT.Example", true},
        {"https://chat.example:8443", false},
        {"http://chat.example", false},
        {"https://chat.example/v1", false},
        {"https://chat.example?x=1", false},
        {"https://chat.example#top", false},
        {"https://user@chat.example", false},
        {"https://192.0.2.1:2053", true},
        {"https://192.0.2.1", false},
        {"https://alias.example:2053", true},
        {"https://alias.example", false},
        {"https://chat.example:2053", false},
        {"http://127.0.0.1:8080", false},
    };
    for (const Case& c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        const QList<QUrl> candidates = TessarinEndpointRouter::candidates(url, endpoints);
        // The primary comes first even when the URL names the fallback or the alias; a URL that
        // does not expand comes back unchanged as the only candidate.
        if (c.expands)
            EXPECT_EQ(candidates, (QList<QUrl>{endpoints.primary, endpoints.fallback})) << c.url;
        else
            EXPECT_EQ(candidates, QList<QUrl>{url}) << c.url;
    }
}

TEST(TessarinEndpointRouterTest, BuiltInEndpointsHaveTheirFixedForms)
{
    const auto& builtIn = TessarinServer::builtIn();
    EXPECT_EQ(builtIn.primary.scheme(), QStringLiteral("https"));
    // QUrl gives -1 when the URL names no port, so https implies 443.
    EXPECT_EQ(builtIn.primary.port(), -1);
    EXPECT_TRUE(builtIn.primary.path().isEmpty());
    // QHostAddress parses only address literals, so a null result means the primary is reached by
    // host name, while the fallback below must be an IPv4 literal that needs no name lookup.
    EXPECT_TRUE(QHostAddress(builtIn.primary.host()).isNull());
    EXPECT_EQ(builtIn.fallback.scheme(), QStringLiteral("https"));
    EXPECT_EQ(builtIn.fallback.port(), 2053);
    EXPECT_EQ(QHostAddress(builtIn.fallback.host()).protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_FALSE(builtIn.aliasHost.isEmpty());
    EXPECT_EQ(TessarinEndpointRouter::candidates(builtIn.primary).size(), 2);
}

TEST(TessarinEndpointRouterTest, CustomServerIsNeverProbed)
{
    LoopbackHttpServer server([](const QByteArray&) { return healthy(); });
    QNetworkAccessManager network;
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    TessarinEndpointRouter router(base, &network);
    // The server would answer a probe, so the empty request list at the end proves that a lone
    // candidate is returned without one, even after it was marked as failed.
    EXPECT_EQ(runTask(router.select()), base);
    router.markFailed(base);
    EXPECT_EQ(runTask(router.select()), base);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(TessarinEndpointRouterTest, UnhealthyAnswersAreSkipped)
{
    struct Case {
        const char* label;
        std::function<QByteArray(quint16 fallbackPort)> answer;
    };
    // Each answer fails for one reason. The 503 carries a good body, so only its status can rule
    // it out, and the 5000 bytes of padding sit in valid JSON with ok true, so only the size can.
    const Case cases[] = {
        {"no content", [](quint16) { return LoopbackHttpServer::response(204, {}); }},
        {"server error", [](quint16) { return LoopbackHttpServer::response(503, R"({"ok":true})"); }},
        {"not ok", [](quint16) { return LoopbackHttpServer::response(200, R"({"ok":false})"); }},
        {"no ok", [](quint16) { return LoopbackHttpServer::response(200, R"({"status":"fine"})"); }},
        {"ok not a boolean", [](quint16) { return LoopbackHttpServer::response(200, R"({"ok":1})"); }},
        {"not json", [](quint16) { return LoopbackHttpServer::response(200, "ok"); }},
        {"body too large",
         [](quint16) { return LoopbackHttpServer::response(200, R"({"ok":true,"pad":")" + QByteArray(5000, 'x') + "\"}"); }},
        {"redirect to another host",
         [](quint16 port) {
             // The target is the healthy fallback under another host name. A probe that followed
             // the redirect would find a good answer there and wrongly pick the primary.
             return LoopbackHttpServer::response(
                 302, {}, "Location: http://localhost:" + QByteArray::number(port) + "/healthz\r\n");
         }},
    };
    for (const Case& c : cases) {
        RouterFixture fixture;
        const quint16 port = fixture.fallback.port();
        // The lambda refers to c and port of this round, which is fine because the fixture ends
        // with the round too.
        fixture.primary.setResponder([&](const QByteArray&) { return c.answer(port); });
        EXPECT_EQ(fixture.select(), fixture.endpoints.fallback) << c.label;
        // This must be an ASSERT, since the next line reads the first element.
        ASSERT_EQ(fixture.primary.requests().size(), 1) << c.label;
        EXPECT_TRUE(fixture.primary.requests()[0].startsWith("GET /healthz HTTP/1.1")) << c.label;
    }
}

TEST(TessarinEndpointRouterTest, ChoiceIsCachedForThirtySeconds)
{
    RouterFixture fixture;
    EXPECT_EQ(fixture.select(), fixture.endpoints.primary);
    // One millisecond short of the limit the choice still holds and the count stays at 1. At
    // exactly 30'000 it has run out, and the primary is probed a second time.
    fixture.now += 29'999;
    EXPECT_EQ(fixture.select(), fixture.endpoints.primary);
    EXPECT_EQ(fixture.primary.requests().size(), 1);
    fixture.now += 1;
    EXPECT_EQ(fixture.select(), fixture.endpoints.primary);
    EXPECT_EQ(fixture.primary.requests().size(), 2);
    EXPECT_TRUE(fixture.fallback.requests().isEmpty());
}

TEST(TessarinEndpointRouterTest, MarkedFailuresAreSkippedForFifteenSeconds)
{
    RouterFixture fixture;
    EXPECT_EQ(fixture.select(), fixture.endpoints.primary);
    // The mark beats the cached choice: the clock has not moved, yet the next select goes to the
    // fallback, and the primary is passed over without a new probe.
    fixture.router.markFailed(fixture.endpoints.primary);
    EXPECT_EQ(fixture.select(), fixture.endpoints.fallback);
    EXPECT_EQ(fixture.primary.requests().size(), 1);

    // With both marked, select fails without asking either server, as the unchanged counts show.
    fixture.router.markFailed(fixture.endpoints.fallback);
    try {
        fixture.select();
        ADD_FAILURE() << "both endpoints are marked";
    } catch (const NetworkError& error) {
        EXPECT_EQ(error.kind(), NetworkError::Kind::cannotConnectToHost);
    }
    EXPECT_EQ(fixture.primary.requests().size(), 1);
    EXPECT_EQ(fixture.fallback.requests().size(), 1);

    // A mark ends at exactly 15'000, and the primary is then probed again before the fallback.
    fixture.now += 15'000;
    EXPECT_EQ(fixture.select(), fixture.endpoints.primary);
    EXPECT_EQ(fixture.primary.requests().size(), 2);
}

TEST(TessarinEndpointRouterTest, NoHealthyCandidateFailsAndKeepsTheCache)
{
    RouterFixture fixture;
    EXPECT_EQ(fixture.select(), fixture.endpoints.primary);
    fixture.router.markFailed(fixture.endpoints.primary);
    // The primary is skipped for its mark and the fallback now answers 500, which leaves nothing
    // to choose.
    fixture.fallback.setResponder([](const QByteArray&) { return LoopbackHttpServer::response(500, {}); });
    EXPECT_THROW(fixture.select(), NetworkError);
    // Unreachable candidates are passed over too.
    fixture.now += 15'000;
    // An empty answer makes the server close the connection without sending a byte. The mark on
    // the primary has lapsed by now, and the first choice is only 15 seconds old, but it is not
    // handed out again.
    fixture.primary.setResponder([](const QByteArray&) { return QByteArray(); });
    EXPECT_THROW(fixture.select(), NetworkError);
}

TEST(TessarinEndpointRouterTest, CancelOrDestructionEndsASelectionWaitingOnAProbe)
{
    LoopbackHttpServer fallback([](const QByteArray&) { return healthy(); });
    QNetworkAccessManager network;
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelled");
        // The primary accepts the probe's connection and never answers; the fallback is healthy.
        QTcpServer silent;
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
        const TessarinServer::Endpoints endpoints{
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())),
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(fallback.port())), QStringLiteral("alias.invalid")};
        auto router = std::make_unique<TessarinEndpointRouter>(QUrl(QStringLiteral("https://127.0.0.1")), &network,
                                                                TessarinEndpointRouter::Clock{}, endpoints);
        // The spy has to exist before select starts the probe, or the connection could be missed.
        QSignalSpy accepted(&silent, &QTcpServer::newConnection);
        QCoro::Task<QUrl> selection = router->select();
        // wait sees only signals that arrive after it is called, so a connection already recorded
        // is checked first.
        ASSERT_TRUE(!accepted.isEmpty() || accepted.wait(5000));
        // In the destroyed round the task outlives its router and must still end with
        // OperationCancelled.
        if (destroy)
            router.reset();
        else
            router->cancel();
        // Neither the time-out of the probe nor the fallback is waited for.
        EXPECT_THROW(runTask(std::move(selection), std::chrono::seconds(2)), OperationCancelled);
    }
}
