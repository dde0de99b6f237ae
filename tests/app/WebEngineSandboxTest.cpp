#include "Tessarin/Moments/MomentLinkOpener.h"
#include "Tessarin/Platform/WebEngine/WebEngineSandbox.h"

#include <gtest/gtest.h>

using namespace tessarin;

// Where the engine would refuse to start its sandbox and end the process, and where it is told
// to run without one (as it reads it: the variable set to anything, the flag among its own).
TEST(WebEngineSandboxTest, TheEngineStartsUnlessRootLeftTheSandboxOn)
{
    struct Case {
        const char* name;
        bool superuser;
        std::optional<QByteArray> variable;
        QByteArray flags;
        QStringList arguments;
        bool starts;
    };
    const Case cases[] = {
        {"an ordinary user", false, std::nullopt, {}, {}, true},
        {"root", true, std::nullopt, {}, {}, false},
        {"root, variable 1", true, QByteArray("1"), {}, {}, true},
        {"root, variable empty", true, QByteArray(), {}, {}, true},
        {"root, flag", true, std::nullopt, "--disable-gpu  --no-sandbox", {}, true},
        {"root, a flag that only starts alike", true, std::nullopt, "--no-sandboxing", {}, false},
        {"root, engine argument", true, std::nullopt, {}, {"tessarin", "--webEngineArgs", "--no-sandbox"}, true},
        // The engine reads only what follows --webEngineArgs.
        {"root, application argument", true, std::nullopt, {}, {"tessarin", "--no-sandbox"}, false},
        {"root, argument before the marker", true, std::nullopt, {}, {"tessarin", "--no-sandbox", "--webEngineArgs"}, false},
    };
    for (const Case& c : cases) {
        WebEngineSandbox sandbox{c.superuser, c.variable, c.flags, c.arguments};
        EXPECT_EQ(sandbox.engineCanStart(), c.starts) << c.name;
    }
}

// A moment's link page would start the engine too: there, as root, the link goes to the browser.
TEST(WebEngineSandboxTest, AsRootWithTheSandboxOnAMomentsLinkOpensInTheBrowser)
{
    const QUrl link(QStringLiteral("https://example.com/post"));
    WebEngineSandbox user;
    WebEngineSandbox root;
    root.superuser = true;
    EXPECT_TRUE(momentLinkOpensInApp(link, false, user));
    EXPECT_FALSE(momentLinkOpensInApp(link, false, root));
    root.disableVariable = QByteArray("1");
    EXPECT_TRUE(momentLinkOpensInApp(link, false, root));
}
