#include "Tessarin/App/CommandLine.h"

#include "TessarinBuildInfo.h"

#include <gtest/gtest.h>

using namespace tessarin;

TEST(CommandLineTest, AnswersHelpAndVersionRefusesTheUnknownAndLetsQtOptionsThrough)
{
    struct Case {
        QStringList arguments;
        std::optional<int> exitCode; // nothing: the window starts
        QString contains;
    };
    const QString version = QStringLiteral("Tessarin %1\n").arg(QStringLiteral(TESSARIN_VERSION_STRING));
    const Case cases[] = {
        {{"/usr/bin/tessarin"}, std::nullopt, {}},
        {{"tessarin", "--version"}, 0, version},
        {{"tessarin", "-v"}, 0, version},
        {{"/usr/bin/tessarin", "--help"}, 0, "Usage: tessarin [options]\n"},
        {{"tessarin", "-h"}, 0, "--version"},
        // Qt's words of the refusal follow the translator the suite loaded: only the names are checked.
        {{"tessarin", "--help-all"}, 1, "tessarin: "},
        {{"tessarin", "--help-all"}, 1, "help-all"},
        {{"tessarin", "--bogus"}, 1, "bogus"},
        {{"tessarin", "chat"}, 1, "unexpected argument 'chat'"},
        {{"tessarin", "-platform", "offscreen", "-style", "Fusion", "-reverse"}, std::nullopt, {}},
        {{"tessarin", "--platform=offscreen"}, std::nullopt, {}},
        // A window option beside --version still answers and starts nothing.
        {{"tessarin", "-platform", "xcb", "--version"}, 0, version},
    };
    for (const Case& c : cases) {
        const auto answer = answerCommandLine(c.arguments);
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        ASSERT_EQ(answer.has_value(), c.exitCode.has_value());
        if (!answer)
            continue;
        EXPECT_EQ(answer->exitCode, *c.exitCode);
        EXPECT_TRUE(answer->output.contains(c.contains)) << answer->output.toStdString();
    }
    EXPECT_EQ(answerCommandLine({"tessarin", "--version"})->output, version);
    // The help text lists no option of Qt's own.
    EXPECT_FALSE(answerCommandLine({"tessarin", "--help"})->output.contains(QStringLiteral("platform")));
}
