#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

namespace tessarin {

// What a drag onto the conversation page may carry, and what it hands over: local files first,
// then image data (PNG before TIFF). The program's own attachment drags are refused.
namespace ChatDropDelegate {

// An image item: its PNG and TIFF data as far as it carries them.
struct DroppedImage {
    std::optional<QByteArray> png;
    std::optional<QByteArray> tiff;
};

// Copied out of the drag before the event ends.
struct Items {
    QList<QUrl> files;
    std::optional<DroppedImage> image;
    bool isEmpty() const { return files.isEmpty() && !image; }
};

bool accepts(const QMimeData* data);
Items items(const QMimeData* data);

} // namespace ChatDropDelegate
} // namespace tessarin
