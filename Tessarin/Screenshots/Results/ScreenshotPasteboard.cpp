#include "Tessarin/Screenshots/Results/ScreenshotPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tessarin::ScreenshotPasteboard {

namespace {
const QString pngType = QStringLiteral("image/png");
}

bool copyPNG(const QByteArray& png)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || png.isEmpty())
        return false;
    auto* data = new QMimeData;
    data->setData(pngType, png);
    clipboard->setMimeData(data);
    // The clipboard can refuse (no clipboard owner on the display): ask what it holds now.
    const QMimeData* held = clipboard->mimeData();
    return held && held->hasFormat(pngType) && held->data(pngType) == png;
}

} // namespace tessarin::ScreenshotPasteboard
