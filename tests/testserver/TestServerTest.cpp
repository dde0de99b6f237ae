/*
 * Covers behaviour of the server as a whole: the health probe, the minimum client build, error
 * answers, the listening address and saved state. The fixtures differ only in the options they set
 * through `adjust`, which runs before the server is created. Failures are injected and requests
 * inspected through the control object, and everything else goes over the network.
 */
#include "tests/testserver/ServerFixture.h"

#include "tests/support/TempFolder.h"

#include "TessarinCore/Protocol/Frame.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace tessarin::testserver::test {
namespace {

class TestServerTest : public ServerFixture {
protected:
    // With 50 required, the tests use 49 and 50 to check both sides of the limit.
    void adjust(ServerOptions& options) override { options.requiredBuild = 50; }
};

TEST_F(TestServerTest, AnswersTheHealthProbe)
{
    // `call` sends no build header, so the probe has to answer even though this server requires a
    // build.
    const HttpResult health = call(QStringLiteral("GET"), QStringLiteral("/healthz"));
    EXPECT_EQ(health.status, 200);
    EXPECT_TRUE(health.json().value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(health.json().contains(QStringLiteral("conns")));
    EXPECT_TRUE(health.json().value(QStringLiteral("serverTime")).isDouble());
}

TEST_F(TestServerTest, RefusesOutdatedBuildsButStillServesThePolicy)
{
    TestAccount alice = makeAccount(QStringLiteral("alice"));
    const QByteArray body = QJsonDocument(registration(alice)).toJson();
    // The refused and the accepted registration carry the same body, so the header alone decides.
    // The later 200 also shows that the refusal did not get in the way of registering the same
    // account.
    const HttpResult old = callRaw(QStringLiteral("POST"), QStringLiteral("/v1/register"), body, {}, "49");
    EXPECT_EQ(old.status, 426);
    EXPECT_EQ(old.errorCode(), QStringLiteral("upgrade_required"));
    EXPECT_EQ(callRaw(QStringLiteral("POST"), QStringLiteral("/v1/register"), body, {}, "50").status, 200);

    // Here the build is a query parameter, not a header, so an outdated client can still learn
    // that it is blocked and which build it needs.
    const QJsonObject policy = call(QStringLiteral("GET"), QStringLiteral("/v1/client-policy?platform=macos&build=49")).json();
    EXPECT_TRUE(policy.value(QStringLiteral("blocked")).toBool());
    EXPECT_EQ(policy.value(QStringLiteral("requiredBuild")).toString(), QStringLiteral("50"));
    EXPECT_FALSE(call(QStringLiteral("GET"), QStringLiteral("/v1/client-policy?platform=macos&build=50")).json().value(QStringLiteral("blocked")).toBool());

    ASSERT_EQ(callRaw(QStringLiteral("GET"), QStringLiteral("/v1/auth/challenge"), {}, {}, "50").status, 200);
    // The token was never issued, yet the answer is 426: the outdated build is reported ahead of
    // the bad token.
    EXPECT_EQ(upgradeStatus(QStringLiteral("any"), "49"), 426);
}

TEST_F(TestServerTest, ErrorsComeInTheEnvelopeAndInjectedFailuresAreLogged)
{
    // Applies to the next matching call only; the second probe below succeeds again.
    control().failCalls(QStringLiteral("GET"), QStringLiteral("/healthz"), 503, QStringLiteral("maintenance"));
    const HttpResult injected = call(QStringLiteral("GET"), QStringLiteral("/healthz"));
    EXPECT_EQ(injected.status, 503);
    EXPECT_EQ(injected.errorCode(), QStringLiteral("maintenance"));
    EXPECT_EQ(call(QStringLiteral("GET"), QStringLiteral("/healthz")).status, 200) << "the failure was injected once";

    EXPECT_EQ(call(QStringLiteral("GET"), QStringLiteral("/v1/nothing-here")).errorCode(), QStringLiteral("not_found"));
    // The path exists but not for this method, which gives 405 and not the `not_found` of an
    // unknown path.
    EXPECT_EQ(call(QStringLiteral("DELETE"), QStringLiteral("/v1/register")).status, 405);
    EXPECT_EQ(callRaw(QStringLiteral("POST"), QStringLiteral("/v1/auth/verify"), "not json", {}, "50").errorCode(), QStringLiteral("bad_request"));

    const QList<TestControl::LoggedRequest> log = control().requestLog();
    // Stops the test before entries 0 and 1 are read from a log that is too short. The log is in
    // call order, so they are the injected failure and the probe after it.
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0].path, QStringLiteral("/healthz"));
    EXPECT_EQ(log[0].status, 503);
    EXPECT_EQ(log[1].status, 200);
}

// Needs no fixture, as each server is a temporary that lives for one expression. Listening on all
// IPv4 interfaces is refused under the default options.
TEST(TestServerOptionsTest, ListensOnLoopbackOnlyUnlessAllowed)
{
    ServerOptions options;
    options.address = QHostAddress::AnyIPv4;
    EXPECT_FALSE(TestServer(options).listen());
    options.address = QHostAddress::LocalHost;
    EXPECT_TRUE(TestServer(options).listen());
}

class TestServerStateTest : public ServerFixture {
protected:
    // The folder is a member and thus already constructed when `SetUp` calls this.
    void adjust(ServerOptions& options) override { options.dataDir = folder.filePath(QStringLiteral("server")); }
    tessarin::test::TempFolder folder;
};

TEST_F(TestServerStateTest, StateSurvivesARestartInAPrivateFolder)
{
    TestAccount alice = signedUp(QStringLiteral("alice"));
    TestAccount bob = signedUp(QStringLiteral("bob"));
    // Bob has no socket open, so the envelope sent to him stays undelivered until after the
    // restart.
    TestSocket sender(server->baseUrl());
    ASSERT_TRUE(sender.open(alice.device().token));
    sender.send(Frame::send(envelope(alice, alice.device(), {bob.device().deviceId}, MessageID::random())));
    const QByteArray accepted = sender.next();
    ASSERT_FALSE(accepted.isEmpty());
    // Reads up to the pong, so the server has answered everything sent on this socket before the
    // state is saved.
    sender.drain();
    const QString postId = PostID::random().hex();
    ASSERT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/moments"),
                   {{QStringLiteral("postId"), postId}, {QStringLiteral("epochId"), 0}, {QStringLiteral("hdr"), QStringLiteral("aA==")},
                    {QStringLiteral("ct"), QStringLiteral("Yw==")}, {QStringLiteral("sig"), QStringLiteral("cw==")},
                    {QStringLiteral("audience"), QJsonArray{bob.userId}}, {QStringLiteral("expiresAt"), 0}},
                   alice.device().token).status, 204);

    // The state is written explicitly, since `restart` destroys this server and the next one has
    // only the folder to load from.
    server->saveNow();
    restart();
    const auto othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                           | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masks out the owner's bits: mode 0600 leaves 0, while 0640 would leave `ReadGroup` and fail.
    EXPECT_EQ(QFileInfo(options.dataDir).permissions() & othersMay, 0);
    EXPECT_EQ(QFileInfo(QDir(options.dataDir).filePath(QStringLiteral("server-state.json"))).permissions() & othersMay, 0);

    // Tokens, directories and undelivered envelopes came back.
    EXPECT_EQ(call(QStringLiteral("GET"), QStringLiteral("/v1/keys/") + alice.userId, {}, bob.device().token).status, 200);
    // Created after the restart to pick up the new server's address. Bob does not log in again, so
    // opening the socket depends on his old token.
    TestSocket receiver(server->baseUrl());
    ASSERT_TRUE(receiver.open(bob.device().token));
    EXPECT_EQ(receiver.drain().size(), 1);
    // A new challenge signed with the device key succeeds only if the server still knows Alice's
    // device.
    EXPECT_EQ(login(alice).status, 200);
    // And the moments feed, in its order.
    const QJsonArray posts = call(QStringLiteral("GET"), QStringLiteral("/v1/moments?limit=20"), {}, bob.device().token)
                                 .json().value(QStringLiteral("posts")).toArray();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].toObject().value(QStringLiteral("postId")).toString(), postId);
}

} // namespace
} // namespace tessarin::testserver::test
