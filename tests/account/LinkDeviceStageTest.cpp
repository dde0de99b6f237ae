/*
 * Checks equality of the device-link stage value: two stages are equal when both their kind and
 * the values they carry agree, which most pairs test by changing one argument or one factory at a
 * time.
 */
#include "Tessarin/Model/LinkDeviceStage.h"

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

TEST(LinkDeviceStageTest, EqualOnlyWithSameKindAndFields)
{
    using S = LinkDeviceStage;
    EXPECT_EQ(S::showingQR(QStringLiteral("link"), QStringLiteral("电脑")), S::showingQR(QStringLiteral("link"), QStringLiteral("电脑")));
    EXPECT_NE(S::showingQR(QString(), QStringLiteral("电脑")), S::showingQR(QStringLiteral("link"), QStringLiteral("电脑")));
    EXPECT_NE(S::transferring(0.5, QStringLiteral("a"), std::nullopt), S::transferring(0.6, QStringLiteral("a"), std::nullopt));
    EXPECT_NE(S::transferring(0.5, QStringLiteral("a"), std::nullopt), S::transferring(0.5, QStringLiteral("b"), std::nullopt));
    EXPECT_NE(S::transferring(0.5, QStringLiteral("a"), QStringLiteral("123456")),
              S::transferring(0.5, QStringLiteral("a"), std::nullopt));
    // Both carry 3, so only the kind can tell them apart.
    EXPECT_NE(S::done(3), S::sent(3));
    EXPECT_NE(S::confirmingAsNewDevice(QStringLiteral("123456")), S::waitingForPeerConfirmation(QStringLiteral("123456")));
    EXPECT_EQ(S::failed(QStringLiteral("x")), S::failed(QStringLiteral("x")));
    // A default-constructed stage must equal chooseRole(), so code may rely on S{} as that stage.
    EXPECT_EQ(S::chooseRole(), S{});
}

} // namespace
} // namespace tessarin::test
