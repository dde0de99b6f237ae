#pragma once

#include <QByteArrayView>

namespace tessarin {

// What a picture file is, from its first bytes alone (no decoder runs). An animated PNG is told
// apart from a still one by an acTL chunk ahead of the first IDAT.
namespace ImageSniffer {

enum class Format { unknown, jpeg, png, apng, gif, webp, heif, tiff, bmp };

// Bytes worth reading from the start of a file for sniff().
inline constexpr qsizetype headLength = 64 * 1024;

Format sniff(QByteArrayView head);

} // namespace ImageSniffer

} // namespace tessarin
