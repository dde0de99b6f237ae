#include "Tessarin/App/CoreDumps.h"
#include "Tessarin/App/TessarinApp.h"
#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Memory/MallocArenas.h"
#include "Tessarin/Attachments/Preview/Web/PreviewWebSchemes.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char** argv)
{
    tessarin::disableCoreDumps();
    tessarin::limitMallocArenas();
    tessarin::keepCryptoLibraryStateUntilExit();
    // The document preview's schemes exist only when known before the application object.
    tessarin::PreviewWebSchemes::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarin"));
    QApplication::setOrganizationDomain(QStringLiteral("vemlo.com"));
    QApplication::setQuitOnLastWindowClosed(false);

    QSettings settings;
    tessarin::TessarinApp tessarin({&settings, {}, true});
    tessarin.start();
    return QApplication::exec();
}
