/*
 * Picks local files out of a pasteboard; a null one, or one without URLs, counts as empty.
 */
#include "Tessarin/Attachments/ComposerPasteboardIntake.h"

#include <QFileInfo>
#include <QMimeData>

#include <algorithm>

namespace tessarin::ComposerPasteboardIntake {

QList<QUrl> fileURLs(const QMimeData* pasteboard)
{
    QList<QUrl> files;
    if (pasteboard && pasteboard->hasUrls()) {
        // isDir() is false for a path that does not exist, so such a URL stays in the list, and a
        // link to a folder is left out.
        for (const QUrl& url : pasteboard->urls())
            if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir())
                files.append(url);
    }
    return files;
}

bool hasLocalURLs(const QMimeData* pasteboard)
{
    const QList<QUrl> urls = pasteboard && pasteboard->hasUrls() ? pasteboard->urls() : QList<QUrl>();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace tessarin::ComposerPasteboardIntake
