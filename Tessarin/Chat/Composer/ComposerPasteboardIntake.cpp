/*
 * Reads what a paste or drop offers as a list of files. Local files come first; without them a
 * picture is written to a file under the paste root and returned as a list of one.
 */
#include "Tessarin/Chat/Composer/ComposerPasteboardIntake.h"

#include <QFileInfo>
#include <QMimeData>

#include <algorithm>

namespace tessarin::ComposerPasteboardIntake {

// Folders and remote URLs are left out. A path that does not exist is not a folder, so it passes.
QList<QUrl> fileURLs(const QMimeData* pasteboard)
{
    QList<QUrl> files;
    if (pasteboard && pasteboard->hasUrls()) {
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

// An empty optional means neither a file nor a usable picture was found; a returned list has at
// least one entry.
std::optional<QList<QUrl>> readFiles(const QMimeData* pasteboard, const QString& pasteRoot)
{
    if (!pasteboard)
        return std::nullopt;
    const QList<QUrl> files = fileURLs(pasteboard);
    if (!files.isEmpty())
        return files;
    if (const auto pasted = ComposerPaste::writePastedData(pasteboard, pasteRoot))
        return QList<QUrl>{*pasted};
    return std::nullopt;
}

} // namespace tessarin::ComposerPasteboardIntake
