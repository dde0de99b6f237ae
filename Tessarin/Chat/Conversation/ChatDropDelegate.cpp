#include "Tessarin/Chat/Conversation/ChatDropDelegate.h"

#include "Tessarin/Chat/Composer/ComposerPasteboardIntake.h"

#include <QMimeData>

namespace tessarin::ChatDropDelegate {

namespace {
const QString pngType = QStringLiteral("image/png");
const QString tiffType = QStringLiteral("image/tiff");
} // namespace

Items items(const QMimeData* data)
{
    Items result;
    if (!data || data->hasFormat(QString::fromLatin1(ComposerPasteboardIntake::attachmentDragType)))
        return result;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            result.files.append(url);
    }
    // Image data that comes with local files is a picture of those files (a file manager offers
    // both): only the files count, or the picture would arrive twice.
    if (result.files.isEmpty() && (data->hasFormat(pngType) || data->hasFormat(tiffType))) {
        DroppedImage image;
        if (data->hasFormat(pngType))
            image.png = data->data(pngType);
        if (data->hasFormat(tiffType))
            image.tiff = data->data(tiffType);
        result.image = image;
    }
    return result;
}

bool accepts(const QMimeData* data) { return !items(data).isEmpty(); }

} // namespace tessarin::ChatDropDelegate
