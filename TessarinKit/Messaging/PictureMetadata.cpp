/*
 * Strips metadata from JPEG, PNG, GIF and WebP files by walking their blocks and copying the
 * wanted ones, so the compressed pixels are never re-encoded. withoutMetadata picks the walker by
 * signature; a walker returns none on a structure it cannot follow rather than a partial file.
 * Orientation changes how a picture is shown, so it is read from the old Exif block and, unless
 * upright, written back alone into a JPEG, PNG or extended WebP. bare does the like for decoded
 * images, by copying pixels.
 */
#include "TessarinKit/Messaging/PictureMetadata.h"

#include <QColorSpace>

#include <cstdint>
#include <cstring>

namespace tessarin::PictureMetadata {

namespace {

// The cast matters where char is signed: 0xFF would otherwise read as -1 and match no marker.
std::uint8_t byteAt(QByteArrayView bytes, qsizetype at)
{
    return std::uint8_t(bytes[at]);
}

// Needs `width` bytes at `at`, which callers check first, and a width of 4 or less to fit the
// result. The bytes 01 02 give 258 here and 513 in littleEndian.
std::uint32_t bigEndian(QByteArrayView bytes, qsizetype at, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | byteAt(bytes, at + i);
    return value;
}

std::uint32_t littleEndian(QByteArrayView bytes, qsizetype at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | byteAt(bytes, at + i);
    return value;
}

void appendBigEndian(QByteArray& out, std::uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void appendLittleEndian(QByteArray& out, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A TIFF block (big-endian) of one IFD holding only the orientation tag.
QByteArray orientationTiff(int orientation)
{
    // The explicit length keeps the NUL inside the literal. The next value, 8, is the offset of
    // the IFD, right after this 8-byte header.
    QByteArray tiff("MM\0\x2A", 4);
    appendBigEndian(tiff, 8, 4);
    appendBigEndian(tiff, 1, 2);      // one entry
    appendBigEndian(tiff, 0x0112, 2); // Orientation
    appendBigEndian(tiff, 3, 2);      // SHORT
    appendBigEndian(tiff, 1, 4);
    // A SHORT sits at the start of the 4-byte value field and the rest is padding: orientation 6
    // gives 00 06 00 00. The finished block is 26 bytes.
    appendBigEndian(tiff, std::uint32_t(orientation), 2);
    appendBigEndian(tiff, 0, 2);
    appendBigEndian(tiff, 0, 4); // no next IFD
    return tiff;
}

const QByteArrayView exifPrefix("Exif\0\0", 6);

// ---- JPEG

std::optional<QByteArray> jpegWithout(QByteArrayView in)
{
    const qsizetype size = in.size();
    if (size < 4 || byteAt(in, 0) != 0xFF || byteAt(in, 1) != 0xD8)
        return std::nullopt;
    // The result is built in two parts because the Exif segment belongs between them but its
    // orientation is known only after the walk.
    QByteArray head("\xFF\xD8", 2); // SOI and a JFIF segment right after it
    QByteArray rest;
    rest.reserve(size);
    int orientation = 1;
    bool exifSeen = false;
    bool pastHead = false;
    qsizetype at = 2;
    for (;;) {
        if (at >= size || byteAt(in, at) != 0xFF)
            return std::nullopt;
        while (at < size && byteAt(in, at) == 0xFF)
            ++at;
        if (at >= size)
            return std::nullopt;
        const std::uint8_t marker = byteAt(in, at++);
        if (marker == 0xD9) {
            rest.append("\xFF\xD9", 2); // what follows the end of the image goes
            break;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            rest.append(char(0xFF)).append(char(marker));
            continue;
        }
        if (marker == 0x00 || at + 2 > size)
            return std::nullopt;
        const qsizetype length = bigEndian(in, at, 2);
        if (length < 2 || at + length > size)
            return std::nullopt;
        const QByteArrayView payload = in.sliced(at + 2, length - 2);
        at += length;
        const auto keep = [&](QByteArrayView kept) {
            QByteArray& into = pastHead ? rest : head;
            into.append(char(0xFF)).append(char(marker));
            appendBigEndian(into, std::uint32_t(kept.size() + 2), 2);
            into.append(kept.data(), kept.size());
        };
        if (marker == 0xE0 && !pastHead && payload.size() >= 14 && payload.first(5) == QByteArrayView("JFIF\0", 5)) {
            // The JFIF header without its embedded preview.
            QByteArray jfif = payload.first(14).toByteArray();
            // Bytes 12 and 13 are the preview's width and height; with both 0 a reader expects no
            // preview pixels after them.
            jfif[12] = 0;
            jfif[13] = 0;
            keep(jfif);
            pastHead = true;
            continue;
        }
        pastHead = true;
        // The first Exif segment supplies the orientation; later ones fall to the APPn rule below
        // and are dropped.
        if (marker == 0xE1 && !exifSeen && payload.startsWith(exifPrefix)) {
            exifSeen = true;
            orientation = PictureMetadata::orientation(payload.sliced(exifPrefix.size()));
            continue;
        }
        // Decoders take the colour transform from Adobe's APP14, so without it CMYK or RGB files
        // could show wrong colours.
        const bool adobe = marker == 0xEE && payload.startsWith(QByteArrayView("Adobe"));
        if ((marker >= 0xE0 && marker <= 0xEF && !adobe) || marker == 0xFE)
            continue;
        keep(payload);
        if (marker == 0xDA) {
            // The entropy-coded scan runs to the next marker that is neither stuffing nor a restart.
            const qsizetype start = at;
            // Inside the scan FF 00 is a data byte and FF D0 to FF D7 are restarts, so both are
            // stepped over. Any other FF pair ends the scan, and the outer loop goes on there,
            // which carries progressive files through their several scans.
            while (at < size) {
                if (byteAt(in, at) == 0xFF && at + 1 < size) {
                    const std::uint8_t next = byteAt(in, at + 1);
                    if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                        at += 2;
                        continue;
                    }
                    break;
                }
                ++at;
            }
            rest.append(in.sliced(start, at - start).data(), at - start);
        }
    }
    // 1 is the upright default and needs no segment. Otherwise the segment holds 6 prefix and 26
    // TIFF bytes, and its length field says 34.
    if (orientation != 1) {
        QByteArray exif = exifPrefix.toByteArray() + orientationTiff(orientation);
        head.append("\xFF\xE1", 2);
        appendBigEndian(head, std::uint32_t(exif.size() + 2), 2);
        head.append(exif);
    }
    return head + rest;
}

// ---- PNG

std::uint32_t pngCrc(QByteArrayView bytes)
{
    // Bitwise CRC-32 as PNG defines it. The mask 0 - (crc & 1) is all ones or zero, so the
    // polynomial is applied only when the low bit was set.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void appendPngChunk(QByteArray& out, QByteArrayView type, QByteArrayView data)
{
    appendBigEndian(out, std::uint32_t(data.size()), 4);
    QByteArray typed = type.toByteArray() + data.toByteArray();
    out.append(typed);
    appendBigEndian(out, pngCrc(typed), 4);
}

bool keptPngChunk(QByteArrayView type)
{
    // Critical chunks (upper-case first letter) always; of the rest only what drawing needs.
    if (type[0] >= 'A' && type[0] <= 'Z')
        return true;
    // acTL, fcTL and fdAT stay so that an animated PNG keeps its frames; text, time and Exif
    // chunks are not listed and go.
    for (const char* drawn : {"tRNS", "gAMA", "cHRM", "sRGB", "sBIT", "bKGD", "pHYs", "acTL", "fcTL", "fdAT"}) {
        if (type == QByteArrayView(drawn, 4))
            return true;
    }
    return false;
}

std::optional<QByteArray> pngWithout(QByteArrayView in)
{
    const QByteArrayView signature("\x89PNG\r\n\x1A\n", 8);
    if (!in.startsWith(signature))
        return std::nullopt;
    QByteArray out = signature.toByteArray();
    out.reserve(in.size());
    int orientation = 1;
    bool orientationWritten = false;
    qsizetype at = signature.size();
    for (;;) {
        // A chunk takes at least 12 bytes: length, type and CRC. The file must reach IEND, the one
        // way out with a result.
        if (in.size() - at < 12)
            return std::nullopt;
        const qsizetype length = bigEndian(in, at, 4);
        if (length > in.size() - at - 12)
            return std::nullopt;
        const QByteArrayView type = in.sliced(at + 4, 4);
        const QByteArrayView chunk = in.sliced(at, 12 + length);
        at += 12 + length;
        if (type == QByteArrayView("eXIf")) {
            orientation = PictureMetadata::orientation(chunk.sliced(8, length));
            continue;
        }
        if (!keptPngChunk(type))
            continue;
        const bool image = type == QByteArrayView("IDAT") || type == QByteArrayView("IEND");
        // The new eXIf goes ahead of the first image data, or ahead of IEND when the old one came
        // after the data, and is written once.
        if (image && orientation != 1 && !orientationWritten) {
            appendPngChunk(out, "eXIf", orientationTiff(orientation));
            orientationWritten = true;
        }
        out.append(chunk.data(), chunk.size());
        if (type == QByteArrayView("IEND"))
            return out;
    }
}

// ---- GIF

// The end of a run of data sub-blocks starting at `at`, or none when it runs past the end.
std::optional<qsizetype> subBlocksEnd(QByteArrayView in, qsizetype at)
{
    // Each sub-block is a length byte and that many bytes; a length of 0 ends the run. 02 a b 00
    // starting at 0 ends at 4.
    for (;;) {
        if (at >= in.size())
            return std::nullopt;
        const qsizetype length = byteAt(in, at);
        at += 1 + length;
        if (length == 0)
            return at <= in.size() ? std::optional(at) : std::nullopt;
    }
}

std::optional<QByteArray> gifWithout(QByteArrayView in)
{
    if (in.size() < 13 || !(in.startsWith(QByteArrayView("GIF87a")) || in.startsWith(QByteArrayView("GIF89a"))))
        return std::nullopt;
    const std::uint8_t screenFlags = byteAt(in, 10);
    // The header is 13 bytes; bit 7 of the flags announces a colour table of 3 * 2^(n + 1) bytes,
    // n being the low three bits. With n = 7 that is 768, so the blocks start at 781.
    qsizetype at = 13 + ((screenFlags & 0x80) ? 3 * (2 << (screenFlags & 7)) : 0);
    if (at > in.size())
        return std::nullopt;
    QByteArray out = in.first(at).toByteArray();
    for (;;) {
        // Writers that leave out the trailer are common, and decoders forgive it.
        const std::uint8_t block = at < in.size() ? byteAt(in, at) : 0x3B;
        if (block == 0x3B) {
            out.append(char(0x3B));
            return out;
        }
        const qsizetype start = at;
        bool kept = true;
        if (block == 0x2C) {
            if (at + 10 > in.size())
                return std::nullopt;
            const std::uint8_t flags = byteAt(in, at + 9);
            at += 10 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0) + 1; // descriptor, colours, code size
        } else if (block == 0x21 && at + 2 <= in.size()) {
            const std::uint8_t label = byteAt(in, at + 1);
            at += 2;
            if (label == 0xFF) {
                // Application blocks: only the looping ones; XMP and colour profiles travel in others.
                const bool looping = at + 12 <= in.size() && byteAt(in, at) == 11
                                  && (in.sliced(at + 1, 11) == QByteArrayView("NETSCAPE2.0")
                                      || in.sliced(at + 1, 11) == QByteArrayView("ANIMEXTS1.0"));
                kept = looping;
            } else {
                kept = label == 0xF9 || label == 0x01; // frame timing and drawn text, not comments
            }
        } else {
            return std::nullopt;
        }
        const std::optional<qsizetype> end = subBlocksEnd(in, at);
        if (!end)
            return std::nullopt;
        at = *end;
        if (kept)
            out.append(in.sliced(start, at - start).data(), at - start);
    }
}

// ---- WebP

std::optional<QByteArray> webpWithout(QByteArrayView in)
{
    if (in.size() < 12 || !in.startsWith(QByteArrayView("RIFF")) || in.sliced(8, 4) != QByteArrayView("WEBP"))
        return std::nullopt;
    // The RIFF size leaves out its own first 8 bytes. Bytes after `end` are not copied; a size
    // beyond the file is cut to the file.
    const qsizetype end = std::min<qsizetype>(in.size(), qsizetype(littleEndian(in, 4, 4)) + 8);
    QByteArray out = in.first(12).toByteArray();
    int orientation = 1;
    qsizetype extendedFlags = -1; // where VP8X's flags byte landed in `out`
    qsizetype at = 12;
    while (at < end) {
        if (end - at < 8)
            return std::nullopt;
        const QByteArrayView type = in.sliced(at, 4);
        const qsizetype length = littleEndian(in, at + 4, 4);
        // RIFF chunks are padded to an even size: 5 data bytes occupy 6, while the length field
        // keeps 5.
        const qsizetype padded = length + (length & 1);
        if (padded > end - at - 8)
            return std::nullopt;
        const QByteArrayView data = in.sliced(at + 8, length);
        const qsizetype start = at;
        at += 8 + padded;
        if (type == QByteArrayView("EXIF")) {
            // The TIFF block may come with or without the prefix that JPEG uses; either form is
            // accepted.
            orientation = PictureMetadata::orientation(data.startsWith(exifPrefix) ? data.sliced(exifPrefix.size()) : data);
            continue;
        }
        bool drawn = false;
        for (const char* kept : {"VP8 ", "VP8L", "VP8X", "ALPH", "ANIM", "ANMF"})
            drawn = drawn || type == QByteArrayView(kept, 4);
        if (!drawn)
            continue;
        if (type == QByteArrayView("VP8X") && length >= 1)
            extendedFlags = out.size() + 8;
        out.append(in.sliced(start, 8 + padded).data(), 8 + padded);
    }
    if (extendedFlags >= 0) {
        // Profile, EXIF and XMP flags off; EXIF back on for the orientation written below.
        out[extendedFlags] = char(byteAt(out, extendedFlags) & ~0x2C);
        // An EXIF chunk needs a VP8X flag to announce it, so a file without VP8X gets none. The
        // 26-byte block is even and needs no padding.
        if (orientation != 1) {
            const QByteArray tiff = orientationTiff(orientation);
            out.append("EXIF", 4);
            appendLittleEndian(out, std::uint32_t(tiff.size()), 4);
            out.append(tiff);
            out[extendedFlags] = char(byteAt(out, extendedFlags) | 0x08);
        }
    }
    QByteArray size;
    appendLittleEndian(size, std::uint32_t(out.size() - 8), 4);
    out.replace(4, 4, size);
    return out;
}

} // namespace

// Searches the first IFD for tag 0x0112 and returns 1 to 8; anything missing, malformed or out of
// range gives 1, the upright default.
int orientation(QByteArrayView tiff)
{
    if (tiff.size() < 8)
        return 1;
    const bool big = tiff.startsWith(QByteArrayView("MM"));
    if (!big && !tiff.startsWith(QByteArrayView("II")))
        return 1;
    const auto read = [&](qsizetype at, int width) {
        return big ? bigEndian(tiff, at, width) : littleEndian(tiff, at, width);
    };
    if (read(2, 2) != 42)
        return 1;
    const qsizetype ifd = read(4, 4);
    if (ifd < 8 || ifd > tiff.size() - 2)
        return 1;
    const qsizetype entries = read(ifd, 2);
    for (qsizetype i = 0; i < entries; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        // The count may claim more entries than the block holds; the walk ends at the last whole
        // one.
        if (entry + 12 > tiff.size())
            break;
        if (read(entry, 2) == 0x0112 && read(entry + 2, 2) == 3 && read(entry + 4, 4) == 1) {
            const int value = int(read(entry + 8, 2));
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// Short prefixes suffice here because each walker checks its own header. None stands for an
// unknown format as well as for a file that could not be followed.
std::optional<QByteArray> withoutMetadata(const QByteArray& file)
{
    const QByteArrayView bytes(file);
    if (bytes.startsWith(QByteArrayView("\xFF\xD8")))
        return jpegWithout(bytes);
    if (bytes.startsWith(QByteArrayView("\x89PNG")))
        return pngWithout(bytes);
    if (bytes.startsWith(QByteArrayView("GIF8")))
        return gifWithout(bytes);
    if (bytes.startsWith(QByteArrayView("RIFF")))
        return webpWithout(bytes);
    return std::nullopt;
}

QImage bare(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage pixels = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The result carries no colour space, so pixels in another one are converted to sRGB first; an
    // image without a colour space is left as it is.
    if (pixels.colorSpace().isValid() && pixels.colorSpace() != QColorSpace(QColorSpace::SRgb))
        pixels.convertToColorSpace(QColorSpace::SRgb);
    // A new image of the same pixels: copies and conversions carry the texts along.
    QImage result(pixels.size(), pixels.format());
    if (result.isNull())
        return {};
    const qsizetype line = std::min(result.bytesPerLine(), pixels.bytesPerLine());
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(result.scanLine(y), pixels.constScanLine(y), size_t(line));
    return result;
}

} // namespace tessarin::PictureMetadata
