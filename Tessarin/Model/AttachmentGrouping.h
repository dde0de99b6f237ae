#pragma once

#include <QList>
#include <QUrl>

namespace tessarin {

// Whether the file's extension (any case) names an image the model sends as a picture.
bool hasImageExtension(const QUrl& url);

// Splits files into send groups in their order: runs of up to 99 consecutive images, and every
// other file alone.
QList<QList<QUrl>> groupedAttachmentURLs(const QList<QUrl>& urls);

} // namespace tessarin
