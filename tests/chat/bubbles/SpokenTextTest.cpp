/*
 * Checks that text handed to the speech engine loses its NUL characters and nothing else, wherever
 * they stand in it.
 */
#include "Tessarin/Platform/Speech/SpokenText.h"

#include <gtest/gtest.h>

using namespace tessarin;

// The engine reads a C string: whatever follows a NUL went unread.
TEST(SpokenTextTest, NulsAreLeftOutAndTheRestKept)
{
    // Joined on as a QChar, since QString keeps its own length and so carries a NUL in its middle.
    const QChar nul(0);
    const struct {
        const char* name;
        QString text;
        QString spoken;
    } cases[] = {
        {"no NUL", QStringLiteral("你好 hello"), QStringLiteral("你好 hello")},
        {"one inside", QStringLiteral("前") + nul + QStringLiteral("后"), QStringLiteral("前后")},
        {"first and last", nul + QStringLiteral("全部") + nul, QStringLiteral("全部")},
        {"several in a row", QStringLiteral("a") + QString(3, nul) + QStringLiteral("b"), QStringLiteral("ab")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spokenText(c.text), c.spoken) << c.name;
}
