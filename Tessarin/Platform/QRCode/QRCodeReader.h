#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace tessarin {

// The text of the first QR code found in a picture (possibly empty), or none. Any thread.
std::optional<QString> readQRCode(const QImage& image);

} // namespace tessarin
