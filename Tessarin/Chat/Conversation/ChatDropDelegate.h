#pragma once

#include "Tessarin/Editor/ComposerPaste.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

namespace tessarin {

// What a drag onto the conversation page may carry, and what it hands over: local files first,
// then image data (PNG before TIFF). The program's own attachment drags are refused.
namespace ChatDropDelegate {

// Copied out of the drag before the event ends.
struct Items {
    QList<QUrl> files;
    std::optional<ComposerPaste::ImageData> image;
    bool isEmpty() const { return files.isEmpty() && !image; }
};

// From the formats the drag offers; never reads image data, so it can answer on every move.
bool accepts(const QMimeData* data);
// Reads the data: only on drop.
Items items(const QMimeData* data);

} // namespace ChatDropDelegate
} // namespace tessarin
