/*
 * Reduces a picture to 8-bit grey and has ZXing search it for QR codes alone.
 */
#include "Tessarin/Platform/QRCode/QRCodeReader.h"

#include <ZXing/ReadBarcode.h>

namespace tessarin {

std::optional<QString> readQRCode(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points at the pixels of `grey`, which must outlive the read. Rows are padded,
    // so 101 pixels take 104 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return QString::fromStdWString(result.text());
}

} // namespace tessarin
