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

// From the formats the drag offers; never reads image data, so it can answer on every move.
bool accepts(const QMimeData* data);
// Reads the data: only on drop.
Items items(const QMimeData* data);

} // namespace ChatDropDelegate
} // namespace tessarin
