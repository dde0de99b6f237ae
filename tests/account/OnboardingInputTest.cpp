/*
 * Tables of edge cases for the sign-up form's input rules: when a name and an invite may be
 * submitted, and what trimming removes. A name is trimmed first and then counted in characters as
 * a user sees them, from 2 to 32, while an invite only has to be non-empty.
 */
#include "Tessarin/Account/OnboardingInput.h"

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

struct SubmitCase {
    const char* what;
    QString username;
    QString invite;
    bool expected;
};

TEST(OnboardingInputTest, CanSubmitCountsTrimmedNameInUserCharacters)
{
    const QString cjk = QStringLiteral("字");
    const QString emoji = QStringLiteral("👩‍👩‍👧");
    // The family emoji is one visible character but eight UTF-16 units, so 32 of them pass
    // although the string is 256 units long.
    const SubmitCase cases[] = {
        {"two letters between spaces", QStringLiteral(" ab "), QStringLiteral("x"), true},
        {"one letter", QStringLiteral("a"), QStringLiteral("x"), false},
        {"one letter between spaces", QStringLiteral("  a\t"), QStringLiteral("x"), false},
        {"two letters", QStringLiteral("ab"), QStringLiteral("x"), true},
        {"32 letters", QString(32, u'a'), QStringLiteral("x"), true},
        {"33 letters", QString(33, u'a'), QStringLiteral("x"), false},
        {"32 CJK", cjk.repeated(32), QStringLiteral("x"), true},
        {"33 CJK", cjk.repeated(33), QStringLiteral("x"), false},
        {"32 family emoji", emoji.repeated(32), QStringLiteral("x"), true},
        {"no invite", QStringLiteral("ab"), QString(), false},
        {"invite of spaces", QStringLiteral("ab"), QStringLiteral("   "), true},
        {"ideographic spaces trimmed", QStringLiteral("\u3000a\u3000"), QStringLiteral("x"), false},
    };
    for (const SubmitCase& c : cases)
        EXPECT_EQ(OnboardingInput::canSubmit(c.username, c.invite), c.expected) << c.what;
}

TEST(OnboardingInputTest, TrimsHorizontalSpaceOnly)
{
    // Tab, no-break space and em space go from the ends, while the space inside stays. Line
    // breaks, in the next check, are not trimmed.
    EXPECT_EQ(OnboardingInput::trimmed(QStringLiteral(" \t\u00a0ab c\u2003 ")), QStringLiteral("ab c"));
    EXPECT_EQ(OnboardingInput::trimmed(QStringLiteral("\nab\n")), QStringLiteral("\nab\n"));
    EXPECT_EQ(OnboardingInput::trimmed(QStringLiteral("   ")), QString());
}

} // namespace
} // namespace tessarin::test
