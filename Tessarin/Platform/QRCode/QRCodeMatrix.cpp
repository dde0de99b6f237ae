/*
 * Turns bytes into a square grid of dark and light modules with libqrencode. The correction letter
 * is mapped first, and the symbol is then copied into the matrix, so nothing of the library's
 * object outlives the call.
 */
#include "Tessarin/Platform/QRCode/QRCodeMatrix.h"

#include <QString>

#include <qrencode.h>

#include <memory>

namespace tessarin {
namespace {

std::optional<QRecLevel> levelOf(const QString& letter)
{
    if (letter == u"L")
        return QR_ECLEVEL_L;
    if (letter == u"M")
        return QR_ECLEVEL_M;
    if (letter == u"Q")
        return QR_ECLEVEL_Q;
    if (letter == u"H")
        return QR_ECLEVEL_H;
    return std::nullopt;
}

} // namespace

std::optional<QRCodeMatrix> QRCodeMatrix::encode(const QByteArray& bytes, const QString& correctionLevel)
{
    const std::optional<QRecLevel> level = levelOf(correctionLevel);
    if (!level)
        return std::nullopt;
    // Version 0 lets the encoder pick the smallest symbol that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, *level),
        &QRcode_free);
    // A null symbol is how the encoder reports failure, such as data too long for the level.
    if (!code || code->width <= 0)
        return std::nullopt;
    QRCodeMatrix matrix;
    matrix.width = code->width;
    // Row by row, as isDark() indexes it: a width of 21 gives 441 modules.
    const std::size_t count = std::size_t(code->width) * std::size_t(code->width);
    matrix.modules.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        matrix.modules[i] = (code->data[i] & 1) != 0;
    return matrix;
}

} // namespace tessarin
