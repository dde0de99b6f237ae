/*
 * Matches the leading bytes against known signatures and returns the first format that fits, with
 * the two bytes of BMP tried last. PNG needs a second step, a walk over its chunks, to tell an
 * animation from a still picture. A head too short for a signature does not match it, and an empty
 * one is unknown.
 */
#include "TessarinKit/Messaging/ImageSniffer.h"

#include <cstdint>

namespace tessarin::ImageSniffer {

namespace {

bool startsWith(QByteArrayView head, QByteArrayView magic)
{
    return head.size() >= magic.size() && head.first(magic.size()) == magic;
}

// The caller must have four bytes at `at`. Going through uint8_t keeps bytes of 0x80 and above
// from being sign-extended into the higher ones.
std::uint32_t bigEndian32(QByteArrayView bytes, qsizetype at)
{
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16)
         | (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// Walks the PNG chunks in the head; acTL must come before the first IDAT to count.
bool hasAnimationControl(QByteArrayView head)
{
    // Chunks start after the 8-byte signature. An IHDR of 13 data bytes at 8 puts the next chunk
    // at 8 + 12 + 13 = 33.
    qsizetype at = 8;
    while (head.size() - at >= 8) {
        const std::uint32_t length = bigEndian32(head, at);
        const QByteArrayView type = head.sliced(at + 4, 4);
        if (type == QByteArrayView("acTL"))
            return true;
        if (type == QByteArrayView("IDAT") || type == QByteArrayView("IEND"))
            return false;
        // Length, type, data and CRC; a length that runs past the head ends the walk.
        if (length > std::uint32_t(head.size()))
            return false;
        at += 12 + qsizetype(length);
    }
    return false;
}

bool isHeifBrand(QByteArrayView brand)
{
    for (const char* known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"}) {
        if (brand == QByteArrayView(known))
            return true;
    }
    return false;
}

} // namespace

Format sniff(QByteArrayView head)
{
    if (startsWith(head, "\xFF\xD8\xFF"))
        return Format::jpeg;
    if (startsWith(head, "\x89PNG\r\n\x1A\n"))
        return hasAnimationControl(head) ? Format::apng : Format::png;
    if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a"))
        return Format::gif;
    if (head.size() >= 12 && startsWith(head, "RIFF") && head.sliced(8, 4) == QByteArrayView("WEBP"))
        return Format::webp;
    // Bytes 4 to 7 name the box and 8 to 11 its major brand; AVIF files are reported as heif too.
    if (head.size() >= 12 && head.sliced(4, 4) == QByteArrayView("ftyp") && isHeifBrand(head.sliced(8, 4)))
        return Format::heif;
    // The sizes are given because a length taken from the text would end at the NUL byte.
    if (startsWith(head, QByteArrayView("II*\0", 4)) || startsWith(head, QByteArrayView("MM\0*", 4)))
        return Format::tiff;
    if (startsWith(head, "BM"))
        return Format::bmp;
    return Format::unknown;
}

} // namespace tessarin::ImageSniffer
