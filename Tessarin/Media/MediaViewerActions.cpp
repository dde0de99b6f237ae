/*
 * Puts a viewer's picture on the clipboard or on paper. Printing runs from the dialog through the
 * painter to the target rectangle, and each step can end it with false.
 */
#include "Tessarin/Media/MediaViewerActions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

namespace tessarin {

void MediaViewerActions::copyImage(const QImage& image, const QUrl& url)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    if (!image.isNull())
        data->setImageData(image);
    else
        data->setUrls({url});
    // The clipboard takes ownership of the data object, so it is not deleted here.
    clipboard->setMimeData(data);
}

QRect MediaViewerActions::printTarget(QSize image, QRect page)
{
    if (image.isEmpty() || page.isEmpty())
        return {};
    // A 4000 by 3000 picture on a 2000 by 2000 page becomes 2000 by 1500 and starts 250 below the
    // top.
    const QSize fitted = image.scaled(page.size(), Qt::KeepAspectRatio);
    return QRect(page.left() + (page.width() - fitted.width()) / 2, page.top() + (page.height() - fitted.height()) / 2,
                 fitted.width(), fitted.height());
}

bool MediaViewerActions::renderForPrint(const QImage& image, QPrinter& printer)
{
    QPainter painter;
    // The null test comes first, so an empty picture does not start a print job.
    if (image.isNull() || !painter.begin(&printer))
        return false;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The painter's origin is already the corner of the printable area, so only the page's size is
    // passed on, not its offset.
    painter.drawImage(printTarget(image.size(), QRect(QPoint(0, 0), page.size())), image);
    return painter.end();
}

bool MediaViewerActions::printImage(const QImage& image, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    // On the heap: the parent may go while the dialog's own loop runs, and takes the dialog along.
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    const int answer = dialog->exec();
    if (!dialog)
        return false;
    delete dialog;
    return answer == QDialog::Accepted && renderForPrint(image, printer);
}

} // namespace tessarin
