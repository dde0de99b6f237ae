#include "Tessarin/Shell/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarin"));
    QApplication::setOrganizationDomain(QStringLiteral("vemlo.com"));

    tessarin::MainWindow window;
    window.show();
    return QApplication::exec();
}
