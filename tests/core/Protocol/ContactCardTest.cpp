/*
 * Checks the text form of a contact card: encoding a user id, parsing it back, and the looser
 * prefix test.
 */
#include "TessarinCore/Protocol/ContactCard.h"

#include <gtest/gtest.h>

using namespace tessarin;

namespace {
const UserID user = UserID::fromBytes(QByteArray(16, '\xab'));
const QString card = QStringLiteral("tessarin-user:1:") + QString(QStringLiteral("ab")).repeated(16);
} // namespace

TEST(ContactCardTest, EncodesSchemeVersionAndHex)
{
    EXPECT_EQ(ContactCard::encode(user), card);
    // The prefix "tessarin-user:1:" has 16 characters and the id 32 hex digits, which makes 48.
    EXPECT_EQ(card.size(), 48);
}

TEST(ContactCardTest, ParsesOnlyExactCards)
{
    struct Case {
        QString text;
        bool parses;
    };
    const QString hexPart = user.hex();
    // Surrounding whitespace and upper-case hex digits are accepted, but the scheme and version
    // must match exactly: "01" is not "1", and an extra or doubled colon fails.
    const Case cases[] = {
        {card, true},
        {QStringLiteral("  ") + card + QStringLiteral(" \n"), true},
        {QStringLiteral("tessarin-user:1:") + hexPart.toUpper(), true},
        {QStringLiteral("tessarin-user:2:") + hexPart, false},
        {QStringLiteral("TESSARIN-USER:1:") + hexPart, false},
        {QStringLiteral("tessarin-user:1:") + hexPart.left(31), false},
        {card + QStringLiteral(":"), false},
        {QStringLiteral("tessarin-user::1:") + hexPart, false},
        {QStringLiteral("tessarin-user:01:") + hexPart, false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        const auto parsed = ContactCard::parse(c.text);
        EXPECT_EQ(parsed.has_value(), c.parses) << c.text.toStdString();
        if (parsed) {
            EXPECT_EQ(*parsed, user);
        }
    }
}

TEST(ContactCardTest, RecognitionIsPrefixOnly)
{
    EXPECT_TRUE(ContactCard::isContactCard(card));
    EXPECT_TRUE(ContactCard::isContactCard(QStringLiteral("tessarin-user:anything")));
    EXPECT_FALSE(ContactCard::isContactCard(QStringLiteral(" ") + card));
    EXPECT_FALSE(ContactCard::isContactCard(QStringLiteral("tessarin-user")));
    // The leading space that isContactCard rejects is trimmed by parse, so a false answer there
    // does not mean that parsing would fail.
    EXPECT_TRUE(ContactCard::parse(QStringLiteral(" ") + card).has_value());
}
