#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace tessarin::HeifPicture {

struct Header {
    QSize size; // after the file's own rotation and mirroring
    int images = 1;
    bool hasAlpha = false;
};

// None when libheif cannot read the file.
std::optional<Header> readHeader(const QString& path);
// The primary image, upright; a null image on failure or beyond maxPixels.
QImage decode(const QString& path, qint64 maxPixels);

} // namespace tessarin::HeifPicture
