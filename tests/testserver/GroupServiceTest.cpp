#include "tests/testserver/ServerFixture.h"

#include <QJsonArray>

namespace tessarin::testserver::test {
namespace {

class GroupServiceTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        alice = signedUp(QStringLiteral("alice"));
        group = ConversationID::random().hex();
    }
    HttpResult append(qint64 epoch, const QByteArray& op)
    {
        return call(QStringLiteral("POST"), QStringLiteral("/v1/groups/%1/ops").arg(group),
                    {{QStringLiteral("epoch"), epoch}, {QStringLiteral("op"), QString::fromLatin1(op.toBase64())}},
                    alice.device().token);
    }
    QJsonObject info() { return call(QStringLiteral("GET"), QStringLiteral("/v1/groups/") + group, {}, alice.device().token).json(); }

    TestAccount alice;
    QString group;
};

TEST_F(GroupServiceTest, AcceptsOnlyTheNextEpoch)
{
    EXPECT_EQ(append(1, "op-1").errorCode(), QStringLiteral("epoch_gap"));
    EXPECT_EQ(append(0, "op-0").status, 204);
    EXPECT_EQ(append(1, "op-1").status, 204);

    struct Case {
        qint64 epoch;
        int status;
        const char* code;
    };
    for (const Case& c : {Case{2, 204, ""}, Case{2, 409, "epoch_taken"}, Case{0, 409, "epoch_taken"}, Case{5, 409, "epoch_gap"}}) {
        const HttpResult result = append(c.epoch, "op");
        EXPECT_EQ(result.status, c.status) << c.epoch;
        if (c.status != 204) {
            EXPECT_EQ(result.errorCode(), QString::fromLatin1(c.code)) << c.epoch;
        }
    }
    EXPECT_EQ(info().value(QStringLiteral("epoch")).toInteger(), 2);

    const QJsonObject ops = call(QStringLiteral("GET"), QStringLiteral("/v1/groups/%1/ops?since=1").arg(group), {}, alice.device().token).json();
    EXPECT_EQ(ops.value(QStringLiteral("epoch")).toInteger(), 2);
    const QJsonArray list = ops.value(QStringLiteral("ops")).toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("epoch")).toInteger(), 1);
    EXPECT_EQ(QByteArray::fromBase64(list[0].toObject().value(QStringLiteral("op")).toString().toLatin1()), QByteArray("op-1"));
}

TEST_F(GroupServiceTest, KeepsTheNewestMemberListOfAMember)
{
    ASSERT_EQ(append(0, "op-0").status, 204);
    ASSERT_EQ(append(1, "op-1").status, 204);
    const auto post = [&](qint64 epoch, const QStringList& members) {
        return call(QStringLiteral("POST"), QStringLiteral("/v1/groups/%1/members").arg(group),
                    {{QStringLiteral("epoch"), epoch}, {QStringLiteral("userIds"), QJsonArray::fromStringList(members)}},
                    alice.device().token)
            .status;
    };
    const QString bob = UserID::random().hex();
    const QString carol = UserID::random().hex();
    EXPECT_EQ(post(1, {alice.userId, bob, carol}), 204);
    EXPECT_EQ(post(0, {alice.userId}), 204);
    EXPECT_EQ(info().value(QStringLiteral("memberCount")).toInt(), 3) << "an older list replaced a newer one";
    EXPECT_EQ(post(1, {bob}), 403) << "a list without the poster";
    EXPECT_EQ(post(2, {alice.userId}), 409) << "a list for an epoch the chain does not have";
}

} // namespace
} // namespace tessarin::testserver::test
