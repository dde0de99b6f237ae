/*
 * Gives the window its title, its starting size and a centred loading text, which a later
 * setCentralWidget call replaces and deletes.
 */
#include "Tessarin/Shell/MainWindow.h"

#include <QLabel>

namespace tessarin {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tessarin"));
    resize(defaultWidth, defaultHeight);
    auto* placeholder = new QLabel(tr("正在加载…"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setTextFormat(Qt::PlainText);
    setCentralWidget(placeholder);
}

} // namespace tessarin
