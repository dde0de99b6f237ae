/*
 * Pins down the comparison rules of phases and candidates and the format of call ids, which the
 * state machine relies on to tell one call or state from another.
 */
#include "ReducerFixture.h"

namespace tessarin::test {
namespace {

TEST(CallStateModelTest, EndedPhasesCompareByReason)
{
    EXPECT_EQ(CallPhase::ended(CallEndReason::busy), CallPhase::ended(CallEndReason::busy));
    EXPECT_NE(CallPhase::ended(CallEndReason::busy), CallPhase::ended(CallEndReason::declined));
    EXPECT_NE(CallPhase::ended(CallEndReason::busy), CallPhase::outgoing());
}

TEST(CallStateModelTest, AbsentAndEmptyMidDiffer)
{
    const CallICECandidate absent{QStringLiteral("candidate:1"), std::nullopt, 0};
    const CallICECandidate empty{QStringLiteral("candidate:1"), QString(), 0};
    EXPECT_NE(absent, empty);
    // Equal candidates must hash alike for hashed containers to work. Differing hashes for unequal
    // ones are not required by that contract, but are expected here.
    EXPECT_NE(qHash(absent), qHash(empty));
    EXPECT_EQ(qHash(absent), qHash(CallICECandidate{QStringLiteral("candidate:1"), std::nullopt, 0}));
}

TEST(CallStateModelTest, CallIdsAreThirtyTwoLowerCaseHexCharacters)
{
    struct Case {
        QString id;
        bool valid;
    };
    const QString good = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Each bad id departs from the good one in a single way. The accented one shows that
    // characters are counted, not bytes: its 32 bytes of UTF-8 do not make it valid.
    const Case cases[] = {
        {good, true},
        {QStringLiteral("0123456789abcdeF0123456789abcdef"), false},
        {good.left(31), false},
        {good + u'0', false},
        {QStringLiteral("0123456789abcdef-123456789abcdef"), false},
        // 32 bytes of UTF-8, 31 characters: two of them a two-byte letter.
        {QStringLiteral("0123456789abcdef0123456789abcdé"), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallStateMachine::isValidCallId(c.id), c.valid) << c.id.toStdString();
}

} // namespace
} // namespace tessarin::test
