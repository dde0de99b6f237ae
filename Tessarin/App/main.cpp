#include "Tessarin/App/CommandLine.h"
#include "Tessarin/App/CoreDumps.h"
#include "Tessarin/App/TessarinApp.h"
#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Memory/MallocArenas.h"
#include "Tessarin/Platform/WebEngine/WebEngineModule.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>

int main(int argc, char** argv)
{
    tessarin::disableCoreDumps();
    tessarin::limitMallocArenas();
    tessarin::keepCryptoLibraryStateUntilExit();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const auto answer = tessarin::answerCommandLine(arguments)) {
        std::fputs(answer->output.toLocal8Bit().constData(), answer->exitCode == 0 ? stdout : stderr);
        return answer->exitCode;
    }
    // The web engine, opened when a page is first made, asks for these before the application object.
    tessarin::WebEngineModule::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarin"));
    QApplication::setOrganizationDomain(QStringLiteral("vemlo.com"));
    // Ties the windows to the installed desktop entry (panels, docks, Wayland's app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vemlo.Tessarin"));
    QApplication::setQuitOnLastWindowClosed(false);

    QSettings settings;
    tessarin::TessarinApp tessarin({&settings, {}, true});
    tessarin.start();
    return QApplication::exec();
}
