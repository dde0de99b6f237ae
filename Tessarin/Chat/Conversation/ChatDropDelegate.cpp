#include "Tessarin/Chat/Conversation/ChatDropDelegate.h"

#include "Tessarin/Attachments/ComposerPasteboardIntake.h"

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
    result.files = ComposerPasteboardIntake::fileURLs(data);
    // Image data that comes with local files is a picture of those files (a file manager offers
    // both): only the files count, or the picture would arrive twice.
    if (!ComposerPasteboardIntake::hasLocalURLs(data) && (data->hasFormat(pngType) || data->hasFormat(tiffType))) {
        // PNG first; TIFF only when the PNG entry is missing or empty.
        ComposerPaste::ImageData image;
        if (data->hasFormat(pngType))
            image.png = data->data(pngType);
        if (image.png && image.png->isEmpty())
            image.png.reset();
        if (!image.png && data->hasFormat(tiffType))
            image.tiff = data->data(tiffType);
        result.image = image;
    }
    return result;
}

bool accepts(const QMimeData* data)
{
    // Decided from what the drag offers: reading a picture's data here would copy it (or, on X11,
    // fetch it from the source application) on every move of the mouse. Only the list of URLs,
    // which is small, is read to tell local files from web links and folders.
    if (!data || data->hasFormat(QString::fromLatin1(ComposerPasteboardIntake::attachmentDragType)))
        return false;
    if (ComposerPasteboardIntake::hasLocalURLs(data))
        return !ComposerPasteboardIntake::fileURLs(data).isEmpty();
    return data->hasFormat(pngType) || data->hasFormat(tiffType);
}

} // namespace tessarin::ChatDropDelegate
