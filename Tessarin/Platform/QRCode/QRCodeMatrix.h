#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace tessarin {

// The module grid of one QR code, without a quiet zone: width × width, true = dark.
struct QRCodeMatrix {
    int width = 0;
    std::vector<bool> modules;

    bool isDark(int x, int y) const { return modules[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }

    // The bytes in byte mode at a correction level "L", "M", "Q" or "H"; none when the level
    // is unknown or the bytes do not fit a QR code at that level.
    static std::optional<QRCodeMatrix> encode(const QByteArray& bytes, const QString& correctionLevel);
};

} // namespace tessarin
