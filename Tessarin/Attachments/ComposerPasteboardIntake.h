#pragma once

#include <QList>
#include <QUrl>

class QMimeData;

namespace tessarin::ComposerPasteboardIntake {

// The drag type of an attachment dragged out of a message; the editor and the page refuse it.
inline constexpr char attachmentDragType[] = "com.vemlo.tessarin.attachment-drag";

// The pasteboard's local file URLs, in order, leaving folders out: a folder cannot be sent.
QList<QUrl> fileURLs(const QMimeData* pasteboard);
// Whether it names local files or folders at all (image data that comes with them is a picture of
// them, not a picture to send).
bool hasLocalURLs(const QMimeData* pasteboard);

} // namespace tessarin::ComposerPasteboardIntake
