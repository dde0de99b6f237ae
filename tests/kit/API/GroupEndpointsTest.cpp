// Group chain calls and how a refused append is reported.
#include "tests/kit/API/APIClientFixture.h"

#include "TessarinKit/API/GroupOpRejection.h"
#include "TessarinKit/API/GroupRecords.h"

using namespace tessarin;
using namespace tessarin::test;

namespace {
// Signs in for each test and keeps one conversation id beside the path built from the same hex, so
// the id sent and the path expected cannot drift apart.
class GroupEndpointsTest : public APIClientFixture {
protected:
    GroupEndpointsTest() { signIn(); }
    const ConversationID group = ConversationID::fromHex(kOtherHex);
    const QString groupPath = "/v1/groups/" + kOtherHex;
};
} // namespace

TEST_F(GroupEndpointsTest, AppendsAnOperation)
{
    server.enqueue(201, "{}");
    // 4294967295 is the largest unsigned 32-bit value; passed through a signed 32-bit integer it
    // would go out as -1.
    run(client->appendGroupOp(group, 4294967295u, QByteArray("\x01\x02\x03", 3)));
    EXPECT_EQ(server.last().method, "POST");
    EXPECT_EQ(server.last().path, groupPath + "/ops");
    EXPECT_EQ(server.last().json(), (QJsonObject{{"epoch", 4294967295LL}, {"op", "AQID"}}));
    // The parsed comparison above would also accept the number in exponent form, so the raw body
    // is searched for the plain digits.
    EXPECT_TRUE(server.last().body.contains("4294967295"));
}

TEST_F(GroupEndpointsTest, ARefusedAppendReadsTheServerEpoch)
{
    struct Case {
        const char* name;
        QByteArray refusal;
        APIClient::GroupOpRejection::Kind kind;
    };
    // The code epoch_gap gives a gap, while another code, or a body without the error envelope,
    // counts as a conflict.
    const Case cases[] = {
        {"gap", R"({"error":{"code":"epoch_gap","message":"m"}})", APIClient::GroupOpRejection::Kind::gap},
        {"other code", R"({"error":{"code":"epoch_taken","message":"m"}})", APIClient::GroupOpRejection::Kind::conflict},
        {"no envelope", "conflict", APIClient::GroupOpRejection::Kind::conflict},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One append uses up two answers: the 409 for the POST, then the group state for the GET
        // that the client sends by itself. They must be queued in that order, and last() is
        // therefore the GET.
        server.enqueue(409, c.refusal);
        server.enqueue(200, R"({"convId":"c","epoch":7,"memberCount":3})");
        const auto rejection = failure<APIClient::GroupOpRejection>(client->appendGroupOp(group, 5, "op"));
        EXPECT_EQ(rejection.kind(), c.kind);
        // The 7 comes from the second answer, not from the epoch 5 that the append was sent with.
        EXPECT_EQ(rejection.serverEpoch(), 7);
        EXPECT_EQ(server.last().method, "GET");
        EXPECT_EQ(server.last().path, groupPath);
    }
}

TEST_F(GroupEndpointsTest, OtherFailuresPassThrough)
{
    server.enqueue(409, R"({"error":{"code":"epoch_gap","message":"m"}})");
    server.enqueue(500, R"({"error":{"code":"internal","message":"m"}})");
    // With the state request failed there is no server epoch to report, so the caller gets an
    // APIError in place of a GroupOpRejection.
    const auto infoFailed = apiFailure(client->appendGroupOp(group, 5, "op"));
    EXPECT_EQ(infoFailed.status(), 500) << "the info request's error wins over the 409";

    for (const int status : {400, 403}) {
        // Counted anew in each round, because the server keeps the requests of earlier rounds.
        const qsizetype before = server.requests().size();
        server.enqueue(status, R"({"error":{"code":"forbidden","message":"m"}})");
        const auto refused = apiFailure(client->appendGroupOp(group, 5, "op"));
        EXPECT_EQ(refused.status(), status);
        EXPECT_EQ(refused.code(), "forbidden");
        EXPECT_EQ(server.requests().size(), before + 1) << "no info request";
    }
}

TEST_F(GroupEndpointsTest, ReadsStateAndOperationsAndSendsMembers)
{
    server.enqueue(200, R"({"convId":"c","epoch":2})");
    EXPECT_EQ(apiFailure(client->groupInfo(group)).text(), groupPath + R"(: missing key "memberCount")");

    // A start of 0 is still written into the query, and an empty list of operations is a valid
    // answer.
    server.enqueue(200, R"({"epoch":9,"ops":[]})");
    const GroupOpsResponse none = run(client->groupOps(group, 0));
    EXPECT_EQ(server.last().path, groupPath + "/ops");
    EXPECT_EQ(server.last().query, "since=0");
    EXPECT_EQ(none.epoch, 9);
    EXPECT_TRUE(none.ops.isEmpty());

    // Epoch 4 stays ahead of epoch 3 and the op text is not decoded, so a caller has to check both
    // order and content.
    server.enqueue(200, R"({"epoch":9,"ops":[{"epoch":4,"op":"not checked here"},{"epoch":3,"op":"AQ=="}]})");
    const GroupOpsResponse some = run(client->groupOps(group, 3));
    EXPECT_EQ(some.ops, (QList<GroupOpDTO>{{4, "not checked here"}, {3, "AQ=="}}));

    // The error names the faulty entry by its index, counted from zero, and the whole answer is
    // refused.
    server.enqueue(200, R"({"epoch":9,"ops":[{"epoch":4}]})");
    EXPECT_EQ(apiFailure(client->groupOps(group, 3)).text(), groupPath + R"(/ops: missing key "ops[0].op")");

    server.enqueue(204, "");
    // Epoch 0 is written out like any other value, and the user ids keep the order in which they
    // were given.
    run(client->postGroupMembers(group, 0, {UserID::fromHex(kUserHex), UserID::fromHex(kOtherHex)}));
    EXPECT_EQ(server.last().method, "POST");
    EXPECT_EQ(server.last().path, groupPath + "/members");
    EXPECT_EQ(server.last().json(), (QJsonObject{{"epoch", 0}, {"userIds", QJsonArray{kUserHex, kOtherHex}}}));
}
