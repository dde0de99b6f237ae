#pragma once

// Stand-in for the composer's pasted-file operations; the composer pieces replace this file.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace tessarin::ComposerPaste {

// Writes image data as a PNG file ("截图 <time>.png") into a new private folder
// "tessarin-pasted-<uuid>" under the temporary directory; PNG data is kept as it is.
std::optional<QUrl> writePastedImage(const QByteArray& data, const QString& mimeType);
// Deletes a pasted file and its folder; anything else is left alone.
void removePastedFile(const QUrl& url);
bool isPastedFile(const QUrl& url);

} // namespace tessarin::ComposerPaste
