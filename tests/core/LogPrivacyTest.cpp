/*
 * Checks that privateValue gives the text itself only while the LogPrivacy switch is on, and puts
 * the switch back afterwards for later tests.
 */
#include "Platform/Logging/LogPrivacy.h"

#include <gtest/gtest.h>

using namespace tessarin;

TEST(LogPrivacyTest, RedactsPrivateValuesUnlessDebugLoggingIsOn)
{
    const bool before = LogPrivacy::revealsPrivate();
    LogPrivacy::setRevealsPrivate(false);
    EXPECT_EQ(privateValue(QStringLiteral("secret body")), QStringLiteral("<private>"));
    LogPrivacy::setRevealsPrivate(true);
    EXPECT_EQ(privateValue(QStringLiteral("secret body")), QStringLiteral("secret body"));
    LogPrivacy::setRevealsPrivate(before);
}
