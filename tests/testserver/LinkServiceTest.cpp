/*
 * Walks one link session through its life: unknown, created, empty, claimed by the first signed-in
 * poster, then fetched. Creating and fetching need no token here, while posting does.
 */
#include "tests/testserver/ServerFixture.h"

namespace tessarin::testserver::test {
namespace {

using LinkServiceTest = ServerFixture;

TEST_F(LinkServiceTest, FirstPosterClaimsTheSession)
{
    const TestAccount alice = signedUp(QStringLiteral("alice"));
    const TestAccount mallory = signedUp(QStringLiteral("mallory"));
    const QString session = TypedID<IDTag::Message>::random().hex();
    const QString path = QStringLiteral("/v1/link/sessions/") + session;
    const auto post = [&](const TestAccount& who, const QByteArray& blob) {
        return call(QStringLiteral("POST"), path, {{QStringLiteral("blob"), QString::fromLatin1(blob.toBase64())}}, who.devices[0].token);
    };

    // Must come before the creation below, since it shows that a post does not create the session
    // by itself.
    EXPECT_EQ(post(alice, "hello").status, 404) << "posted into a session nobody created";
    const HttpResult created = call(QStringLiteral("POST"), QStringLiteral("/v1/link/sessions"), {{QStringLiteral("sessionId"), session}});
    ASSERT_EQ(created.status, 200);
    EXPECT_GT(created.json().value(QStringLiteral("expiresIn")).toInt(), 0);

    const HttpResult empty = call(QStringLiteral("GET"), path);
    // Dividing by 100 accepts any 2xx status, for example 204 / 100 = 2. Waiting for a blob is not
    // an error.
    EXPECT_EQ(empty.status / 100, 2);
    EXPECT_TRUE(empty.body.isEmpty());

    // A post without a token must not claim the session, or alice's post on the next line would
    // fail.
    EXPECT_EQ(call(QStringLiteral("POST"), path, {{QStringLiteral("blob"), QStringLiteral("aGk=")}}).status, 401);
    EXPECT_EQ(post(alice, "hello").status, 204);
    // Alice is tried again too: even the account that claimed the session cannot replace its blob.
    for (const TestAccount* other : {&mallory, &alice}) {
        const HttpResult taken = post(*other, "another");
        EXPECT_EQ(taken.status, 409);
        EXPECT_EQ(taken.errorCode(), QStringLiteral("link_taken"));
    }
    const HttpResult fetched = call(QStringLiteral("GET"), path);
    EXPECT_EQ(QByteArray::fromBase64(fetched.json().value(QStringLiteral("blob")).toString().toLatin1()), QByteArray("hello"));
}

} // namespace
} // namespace tessarin::testserver::test
