#include "Tessarin/Chat/Conversation/ChatDropDelegate.h"

#include "Tessarin/Chat/Composer/ComposerPasteboardIntake.h"

#include <QMimeData>

#include <algorithm>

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
    // which is small, is read to tell local files from web links.
    if (!data || data->hasFormat(QString::fromLatin1(ComposerPasteboardIntake::attachmentDragType)))
        return false;
    if (data->hasFormat(pngType) || data->hasFormat(tiffType))
        return true;
    const QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace tessarin::ChatDropDelegate
