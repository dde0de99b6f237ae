/*
 * Checks how the gate decides whether an incoming call invite is delivered at once, held back for
 * a moment or dropped. The decision depends on how long ago the invite was sent and on when, if at
 * all, a hangup for the same call ID was recorded in terminalAt. The clock is passed in as a fixed
 * value, so the results don't depend on when the tests run.
 */
#include "Tessarin/Calls/CallInviteGate.h"

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

using Decision = CallInviteGate::Decision;

const QString callId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

TEST(CallInviteGateTest, Decisions)
{
    struct Case {
        const char* what;
        // Empty means that no hangup is recorded for the call; a negative value puts the hangup
        // after now.
        std::optional<qint64> hangupAgoMs;
        qint64 sentAgoMs; // expiresAt = sent time + 60 s
        Decision expected;
    };
    const Case cases[] = {
        {"fresh invite", std::nullopt, 0, Decision::deliverNow()},
        {"3 s late", std::nullopt, 3000, Decision::deliverNow()},
        {"3.5 s late", std::nullopt, 3500, Decision::deferBy(1.5)},
        {"hung up 119 s ago", 119'000, 0, Decision::drop()},
        {"hung up 120 s ago, on time", 120'000, 0, Decision::deliverNow()},
        {"hung up 120 s ago, late", 120'000, 10'000, Decision::deferBy(1.5)},
        {"hangup time in the future", -5000, 0, Decision::drop()},
    };
    for (const Case& c : cases) {
        CallInviteGate gate;
        if (c.hangupAgoMs)
            gate.terminalAt.insert(callId, now.addMSecs(-*c.hangupAgoMs));
        // An invite sent 3500 ms ago expires at now + 56 500 ms. The gate sees only this expiry
        // time and has to work the lateness out from it.
        const qint64 expiresAt = now.toMSecsSinceEpoch() - c.sentAgoMs + 60000;
        EXPECT_EQ(gate.decide(callId, expiresAt, now), c.expected) << c.what;
    }
}

TEST(CallInviteGateTest, PruneForgetsHangupsOfTwoMinutesOrMore)
{
    CallInviteGate gate;
    // The limit is exact: 120 000 ms is forgotten and 119 900 ms is kept, matching the 120 s and
    // 119 s cases of the decision table. A time in the future counts as young.
    gate.terminalAt.insert(QStringLiteral("old"), now.addMSecs(-120'000));
    gate.terminalAt.insert(QStringLiteral("young"), now.addMSecs(-119'900));
    gate.terminalAt.insert(QStringLiteral("future"), now.addSecs(30));
    gate.prune(now);
    EXPECT_FALSE(gate.terminalAt.contains(QStringLiteral("old")));
    EXPECT_TRUE(gate.terminalAt.contains(QStringLiteral("young")));
    EXPECT_TRUE(gate.terminalAt.contains(QStringLiteral("future")));
}

TEST(CallInviteGateTest, DecisionTexts)
{
    EXPECT_EQ(Decision::deferBy(1.5).text(), QStringLiteral("defer(1.5)"));
    EXPECT_EQ(Decision::drop().text(), QStringLiteral("drop"));
    EXPECT_EQ(Decision::deliverNow().text(), QStringLiteral("deliverNow"));
}

} // namespace
} // namespace tessarin::test
