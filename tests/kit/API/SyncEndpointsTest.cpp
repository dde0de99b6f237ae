// Account-sync writes with conflicts, and paged pulls.
#include "tests/kit/API/APIClientFixture.h"

#include "TessarinKit/API/SyncRecords.h"

using namespace tessarin;
using namespace tessarin::test;

namespace {
class SyncEndpointsTest : public APIClientFixture {
protected:
    SyncEndpointsTest() { signIn(); }
    const SyncItemID item = SyncItemID::fromHex(kOtherHex);
};
// The same item as wire text and as a record. The two must be changed together, because the
// accepted and the conflict case both compare one with the other.
const QByteArray kItem = R"({"domain":5,"itemId":"i","rev":8,"ct":"Y3Q=","updatedAt":1700000000000})";
const SyncItemDTO kItemDTO{5, "i", 8, "Y3Q=", 1700000000000};
} // namespace

TEST_F(SyncEndpointsTest, WritesAnItemAndReportsConflicts)
{
    server.enqueue(200, kItem);
    // Revision 7 is sent and 8 comes back: the outcome carries the item from the answer, not the
    // values that were sent.
    const SyncPutOutcome accepted = run(client->putSyncItem(Proto::SyncDomain::settings, item, 7, "ct"));
    EXPECT_EQ(accepted, (SyncPutOutcome{SyncPutOutcome::Kind::accepted, kItemDTO}));
    EXPECT_EQ(server.last().method, "PUT");
    EXPECT_EQ(server.last().path, "/v1/sync/5/" + kOtherHex);
    EXPECT_EQ(server.last().json(), (QJsonObject{{"rev", 7}, {"ct", "Y3Q="}}));

    // A 409 is returned as a value, not thrown, with the server's item taken from "current". That
    // item says domain 5 although the request was for domain 1, so the client doesn't compare the
    // two.
    server.enqueue(409, "{\"current\":" + kItem + "}");
    EXPECT_EQ(run(client->putSyncItem(Proto::SyncDomain::conversation, item, 7, "ct")),
              (SyncPutOutcome{SyncPutOutcome::Kind::conflict, kItemDTO}));
    EXPECT_EQ(server.last().path, "/v1/sync/1/" + kOtherHex);
}

TEST_F(SyncEndpointsTest, UnreadableWritesAreDecodingErrors)
{
    // A 409 without "current", a 200 with no body and an item without updatedAt: each has a status
    // the call handles but a body it can't read.
    const std::pair<int, QByteArray> cases[] = {
        {409, R"({"error":{"code":"conflict","message":"m"}})"},
        {200, ""},
        {200, R"({"domain":5,"itemId":"i","rev":8,"ct":"Y3Q="})"},
    };
    for (const auto& [status, body] : cases) {
        server.enqueue(status, body);
        const auto error = apiFailure(client->putSyncItem(Proto::SyncDomain::settings, item, 7, "ct"));
        EXPECT_EQ(error.kind(), APIClient::APIError::Kind::decoding);
        // The error text names the shared prefix /v1/sync, without the domain and item id that the
        // real path carries.
        EXPECT_TRUE(error.text().startsWith("/v1/sync: ")) << error.text().toStdString();
    }
    // Only 409 is read as a conflict. A 412 stays an ordinary HTTP error and keeps the server's
    // code.
    server.enqueue(412, R"({"error":{"code":"stale","message":"m"}})");
    const auto precondition = apiFailure(client->putSyncItem(Proto::SyncDomain::settings, item, 7, "ct"));
    EXPECT_EQ(precondition.kind(), APIClient::APIError::Kind::http);
    EXPECT_EQ(precondition.code(), "stale");
}

TEST_F(SyncEndpointsTest, PullsPages)
{
    // The limit is added only when positive, so 0 and -3 give the same query; since is sent in
    // each case.
    const std::pair<qint64, const char*> limits[] = {{0, "since=42"}, {-3, "since=42"}, {100, "since=42&limit=100"}};
    for (const auto& [limit, query] : limits) {
        server.enqueue(200, R"({"items":[],"next":42})");
        const SyncPageDTO page = run(client->syncItems(42, limit));
        EXPECT_EQ(server.last().method, "GET");
        EXPECT_EQ(server.last().path, "/v1/sync");
        EXPECT_EQ(server.last().query, QString::fromLatin1(query));
        EXPECT_TRUE(page.items.isEmpty());
        EXPECT_EQ(page.next, 42);
    }
    server.enqueue(200, R"({"items":[{"domain":9,"itemId":"i","rev":8,"ct":"Y3Q=","updatedAt":1}],"next":43})");
    EXPECT_EQ(run(client->syncItems(42, 0)).items.value(0).domain, 9) << "the domain is the caller's to check";

    // An empty page still needs next, as the caller would otherwise have no position to continue
    // from.
    server.enqueue(200, R"({"items":[]})");
    EXPECT_EQ(apiFailure(client->syncItems(42, 0)).text(), R"(/v1/sync: missing key "next")");
}
