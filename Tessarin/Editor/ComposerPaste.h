#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

namespace tessarin {

// Turns pasted or dropped image data into PNG files, one private folder per file, and removes
// such folders again. The folders live in a private scratch root (0700, owned by the user, not
// a symbolic link), never in the shared temporary directory; stale ones are swept at start.
namespace ComposerPaste {

inline constexpr char folderPrefix[] = "tessarin-pasted-";

// $XDG_RUNTIME_DIR (else the cache folder) / "tessarin<instance>-pasted".
QString defaultRoot();
// "截图 yyyy-MM-dd HH.mm.ss.<extension>", in any locale.
QString pastedFileName(const QDateTime& localTime, const QString& extension);

std::optional<QUrl> makePastedFileURL(const QByteArray& data, const QString& extension,
                                      const QString& root = defaultRoot(),
                                      const QDateTime& now = QDateTime::currentDateTime());
// A picture taken from a pasteboard or a drop, to be made a PNG away from the main thread.
struct ImageData {
    std::optional<QByteArray> png; // used as it is
    std::optional<QByteArray> tiff; // decoded and re-encoded
    QImage image; // one this process put on the pasteboard
};

// The pasteboard's PNG entry, else its TIFF entry, else its in-process image; none without one.
std::optional<ImageData> takeImageData(const QMimeData* pasteboard);
// The PNG bytes of the picture (the first entry present decides); any thread.
std::optional<QByteArray> pngData(const ImageData& image);

// Whether the file lies in a pasted-file folder directly in `root`.
bool isPastedFile(const QUrl& url, const QString& root = defaultRoot());
// Deletes the file's folder only when it is a pasted-file folder directly in `root`.
void removePastedFile(const QUrl& url, const QString& root = defaultRoot());
// Removes every pasted-file folder left in `root` by an earlier run.
void sweep(const QString& root = defaultRoot());

} // namespace ComposerPaste
} // namespace tessarin
