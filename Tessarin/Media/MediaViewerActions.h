#pragma once

#include <QImage>
#include <QRect>
#include <QUrl>

class QPrinter;
class QWidget;

namespace tessarin {

// What the image and video viewers do with the shown file or picture, without state.
namespace MediaViewerActions {

// Clears the clipboard, then puts exactly one object on it: the picture when there is one,
// otherwise the file.
void copyImage(const QImage& image, const QUrl& url);

// Where a picture of that size lands on a page: scaled up or down to fit, centred.
QRect printTarget(QSize image, QRect page);
// Draws the picture on one page of the printer; false when the printer could not start.
bool renderForPrint(const QImage& image, QPrinter& printer);
// The print dialog for the picture, with a printer of its own so the defaults stay untouched;
// true when it printed.
bool printImage(const QImage& image, QWidget* parent);

} // namespace MediaViewerActions

} // namespace tessarin
