/*
 * Checks the number two users compare. Each side's half comes from two keys and a user ID, and
 * joining the halves gives the same text in either order. A second test covers splitting that text
 * into groups.
 */
#include "TessarinCore/Crypto/SafetyNumber.h"
#include "tests/core/Crypto/CryptoTestSupport.h"
#include "tests/vectors/CryptoVectors.h"

using namespace tessarin;
using test::hex;

TEST(SafetyNumberTest, HalvesAndNumberMatchTheVectorWhicheverSideComputes)
{
    const QString a = SafetyNumber::compute(hex(vectors::safetySigA), hex(vectors::safetyDhA), hex(vectors::userA));
    const QString b = SafetyNumber::compute(hex(vectors::safetySigB), hex(vectors::safetyDhB), hex(vectors::userB));
    EXPECT_EQ(a, QLatin1String(vectors::safetyHalfA));
    EXPECT_EQ(b, QLatin1String(vectors::safetyHalfB));
    EXPECT_EQ(SafetyNumber::combine(a, b), QLatin1String(vectors::safetyNumber));
    EXPECT_EQ(SafetyNumber::combine(b, a), QLatin1String(vectors::safetyNumber));
    // Equal halves are both kept, so the result still has the length of two halves.
    EXPECT_EQ(SafetyNumber::combine(a, a), a + a);

    // Any changed input byte changes the half.
    QByteArray userID = hex(vectors::userA);
    userID[15] = char(userID[15] ^ 1);
    EXPECT_NE(SafetyNumber::compute(hex(vectors::safetySigA), hex(vectors::safetyDhA), userID), a);
}

TEST(SafetyNumberTest, GroupsSplitOnlySixtyCharacters)
{
    const QString number = QLatin1String(vectors::safetyNumber);
    const QStringList groups = SafetyNumber::groups(number);
    ASSERT_EQ(groups.size(), 12);
    EXPECT_EQ(groups.join(QString()), number);
    for (const QString& group : groups)
        EXPECT_EQ(group.size(), 5);
    // A text of 59 or 61 characters gives an empty list, not a partial split, so callers must
    // handle an empty result.
    EXPECT_TRUE(SafetyNumber::groups(number.left(59)).isEmpty());
    EXPECT_TRUE(SafetyNumber::groups(number + QLatin1Char('0')).isEmpty());
}
