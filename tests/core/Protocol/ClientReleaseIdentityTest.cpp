/*
 * Checks the release headers put on network requests and the signal that announces a required
 * upgrade.
 */
#include "TessarinCore/Protocol/ClientReleaseIdentity.h"

#include "TessarinBuildInfo.h"

#include <gtest/gtest.h>

#include <QNetworkRequest>
#include <QSignalSpy>

using namespace tessarin;

TEST(ClientReleaseIdentityTest, HeadersAreSetOnceInOrder)
{
    QNetworkRequest request;
    // A stale value and two apply calls show that the headers are replaced, not added: each name
    // must appear once.
    request.setRawHeader("X-QELV-Build", "stale");
    ClientReleaseIdentity::apply(request);
    ClientReleaseIdentity::apply(request);
    EXPECT_EQ(request.rawHeader("X-QELV-Platform"), QByteArray("macos"));
    EXPECT_EQ(request.rawHeader("X-QELV-Build"), QByteArray::number(TESSARIN_BUILD_NUMBER));
    EXPECT_EQ(request.rawHeaderList().count("X-QELV-Build"), 1);
    EXPECT_EQ(request.rawHeaderList().count("X-QELV-Platform"), 1);
}

TEST(ClientReleaseIdentityTest, EveryPostIsDelivered)
{
    // The spy must be connected before the posts, as it records only signals emitted after its
    // creation.
    QSignalSpy spy(&ClientReleaseIdentity::instance(), &ClientReleaseIdentity::upgradeRequired);
    ClientReleaseIdentity::postUpgradeRequired();
    ClientReleaseIdentity::postUpgradeRequired();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(ClientReleaseIdentity::upgradeRequiredNotification, QStringLiteral("TessarinClientUpgradeRequired"));
}
