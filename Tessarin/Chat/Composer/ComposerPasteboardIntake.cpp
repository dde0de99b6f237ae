#include "Tessarin/Chat/Composer/ComposerPasteboardIntake.h"

#include <QMimeData>

namespace tessarin::ComposerPasteboardIntake {

std::optional<QList<QUrl>> readFiles(const QMimeData* pasteboard, const QString& pasteRoot)
{
    if (!pasteboard)
        return std::nullopt;
    QList<QUrl> files;
    if (pasteboard->hasUrls()) {
        for (const QUrl& url : pasteboard->urls())
            if (url.isLocalFile())
                files.append(url);
    }
    if (!files.isEmpty())
        return files;
    if (const auto pasted = ComposerPaste::writePastedData(pasteboard, pasteRoot))
        return QList<QUrl>{*pasted};
    return std::nullopt;
}

} // namespace tessarin::ComposerPasteboardIntake
