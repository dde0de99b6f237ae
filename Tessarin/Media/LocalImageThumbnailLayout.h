#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

namespace tessarin {

// What an image view remembers of the picture it last sized: which picture, and its full
// pixel size, so the view keeps that size while a new thumbnail of it loads.
struct LocalImageThumbnailLayout {
    std::optional<QString> identity;
    std::optional<QSizeF> sourceSize;
    friend bool operator==(const LocalImageThumbnailLayout&, const LocalImageThumbnailLayout&) = default;
};

} // namespace tessarin
