#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

namespace tessarin {

// A finished screenshot lives as "截图.png" (0600) in a folder of its own,
// "tessarin-screenshot-" + UUID (0700), inside the private root of screenshot folders.
namespace TemporaryScreenshotFolder {

inline constexpr char folderPrefix[] = "tessarin-screenshot-";
inline constexpr char fileName[] = "截图.png";

// $XDG_RUNTIME_DIR (else the cache folder) / "tessarin<instance>-screenshots".
QString defaultRoot();
// Writes the picture at full size as a PNG into a new folder; none when the folder or the file
// cannot be written (a half-made folder is removed again), with the reason in `failure`.
std::optional<QUrl> write(const QImage& picture, const QString& root = defaultRoot(), QString* failure = nullptr);
// Removes the folders an earlier run left.
void sweep(const QString& root = defaultRoot());

} // namespace TemporaryScreenshotFolder

// Deletes the temporary screenshot folder that holds `url`, with everything in it. A URL
// anywhere else, a link named like such a folder, or a folder outside the root is left alone;
// a folder that cannot be removed is ignored.
void removeTemporaryScreenshot(const QUrl& url, const QString& root = TemporaryScreenshotFolder::defaultRoot());

} // namespace tessarin
