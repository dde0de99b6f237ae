// The release policy request: no token, platform and build in the query.
#include "tests/kit/API/APIClientFixture.h"

#include "TessarinKit/API/ClientReleasePolicy.h"

#include "TessarinBuildInfo.h"

using namespace tessarin;
using namespace tessarin::test;

using ClientReleasePolicyTest = APIClientFixture;

TEST_F(ClientReleasePolicyTest, AsksWithoutTokenAndDecodesTheVerdict)
{
    // The signed-out round comes first because a sign-in lasts for the rest of the test. The
    // second round shows that the token is held back even when the client has one.
    for (const bool signedIn : {false, true}) {
        if (signedIn)
            signIn();
        // updateURL is kept as plain text, so a value that is no URL does not fail the decoding.
        server.enqueue(200, R"({"enabled":true,"blocked":true,"requiredBuild":"7","version":"1.2","updateURL":"not a url"})");
        EXPECT_EQ(run(client->clientReleasePolicy()), (ClientReleasePolicy{true, true, "7", "1.2", "not a url"}));
        EXPECT_EQ(server.last().method, "GET");
        EXPECT_EQ(server.last().path, "/v1/client-policy");
        EXPECT_EQ(server.last().query, QStringLiteral("platform=macos&build=%1").arg(TESSARIN_BUILD_NUMBER));
        EXPECT_FALSE(server.last().hasHeader("Authorization"));
        EXPECT_EQ(server.last().header("X-QELV-Platform"), "macos");
    }
    // requiredBuild is needed even when blocked is false.
    server.enqueue(200, R"({"enabled":true,"blocked":false,"version":"1.2","updateURL":"u"})");
    EXPECT_EQ(apiFailure(client->clientReleasePolicy()).text(), R"(/v1/client-policy: missing key "requiredBuild")");
}
