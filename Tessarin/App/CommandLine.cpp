#include "Tessarin/App/CommandLine.h"

#include "TessarinBuildInfo.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace tessarin {

namespace {

// The options Qt's own application object reads and takes off the command line (its platform,
// X11 and style options): accepted here and left to it, out of the help text.
void acceptQtOptions(QCommandLineParser& parser)
{
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style",
                             "stylesheet", "name", "visual"}) {
        QCommandLineOption option(QString::fromLatin1(name), {}, QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("Tessarin, an end-to-end encrypted chat client."));
    // Qt's own help option would offer --help-all, a list of Qt's options this text leaves out.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    acceptQtOptions(parser);

    const QString program = arguments.isEmpty() ? QStringLiteral("tessarin") : QFileInfo(arguments.first()).fileName();
    if (!parser.parse(arguments))
        return CommandLineAnswer{1, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                                        .arg(program, parser.errorText())};
    if (parser.isSet(help)) {
        // The parser's text names the executable from the application object, which is not made yet.
        QString text = QStringLiteral("Usage: %1 [options]\n").arg(program);
        const QString full = parser.helpText();
        text += full.mid(full.indexOf(QLatin1Char('\n')) + 1);
        return CommandLineAnswer{0, text};
    }
    if (parser.isSet(version))
        return CommandLineAnswer{0, QStringLiteral("Tessarin %1\n").arg(QStringLiteral(TESSARIN_VERSION_STRING))};
    if (!parser.positionalArguments().isEmpty())
        return CommandLineAnswer{1, QStringLiteral("%1: unexpected argument '%2'\nTry '%1 --help' for more information.\n")
                                        .arg(program, parser.positionalArguments().first())};
    return std::nullopt;
}

} // namespace tessarin
