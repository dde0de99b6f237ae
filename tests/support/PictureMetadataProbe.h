#pragma once

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <string>

namespace tessarin::test {

namespace metadataProbe {

inline std::uint32_t read(const QByteArray& bytes, qsizetype at, int width, bool big)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const int index = big ? i : width - 1 - i;
        value = (value << 8) | std::uint8_t(bytes.at(at + index));
    }
    return value;
}

// The tags of an EXIF block's first IFD, the orientation with its value; "exif:next-ifd" for a
// second IFD (where an embedded preview lives).
inline void exifTags(const QByteArray& tiff, QStringList& found)
{
    if (tiff.size() < 8) {
        found.append(QStringLiteral("exif:short"));
        return;
    }
    const bool big = tiff.startsWith("MM");
    const qsizetype ifd = read(tiff, 4, 4, big);
    if (ifd + 2 > tiff.size()) {
        found.append(QStringLiteral("exif:bad-ifd"));
        return;
    }
    const qsizetype entries = read(tiff, ifd, 2, big);
    for (qsizetype i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        const std::uint32_t tag = read(tiff, entry, 2, big);
        if (tag == 0x0112)
            found.append(QStringLiteral("exif:orientation=%1").arg(read(tiff, entry + 8, 2, big)));
        else
            found.append(QStringLiteral("exif:%1").arg(tag, 4, 16, QLatin1Char('0')));
    }
    const qsizetype next = ifd + 2 + 12 * entries;
    if (next + 4 <= tiff.size() && read(tiff, next, 4, big) != 0)
        found.append(QStringLiteral("exif:next-ifd"));
}

} // namespace metadataProbe

// What a JPEG or PNG file carries beside what draws it: comments, application segments, text
// and profile chunks, EXIF tags ("exif:orientation=6", "exif:8825" for the GPS pointer), bytes
// after the end of the image. Empty for a file with pixels only.
inline QStringList pictureMetadata(const QByteArray& file)
{
    using metadataProbe::read;
    QStringList found;
    if (file.startsWith("\xFF\xD8")) {
        qsizetype at = 2;
        while (at + 4 <= file.size() && std::uint8_t(file.at(at)) == 0xFF) {
            const std::uint8_t marker = std::uint8_t(file.at(at + 1));
            const qsizetype length = read(file, at + 2, 2, true);
            const QByteArray payload = file.mid(at + 4, length - 2);
            if (marker == 0xDA) {
                // Past the scan only the end of the image may follow.
                const qsizetype end = file.lastIndexOf("\xFF\xD9");
                if (end + 2 != file.size())
                    found.append(QStringLiteral("after-end"));
                break;
            }
            if (marker == 0xFE)
                found.append(QStringLiteral("comment:") + QString::fromLatin1(payload));
            else if (marker == 0xE0 && payload.startsWith("JFIF")) {
                if (payload.size() < 14 || payload.at(12) != 0 || payload.at(13) != 0)
                    found.append(QStringLiteral("jfif-preview"));
            } else if (marker == 0xE1 && payload.startsWith(QByteArray("Exif\0\0", 6)))
                metadataProbe::exifTags(payload.mid(6), found);
            else if (marker == 0xEE && payload.startsWith("Adobe"))
                ;
            else if (marker >= 0xE0 && marker <= 0xEF)
                found.append(QStringLiteral("app%1:").arg(marker - 0xE0) + QString::fromLatin1(payload.left(12)));
            at += 2 + length;
        }
        return found;
    }
    if (file.startsWith("\x89PNG")) {
        static const QList<QByteArray> drawn{"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM",
                                             "sRGB", "sBIT", "bKGD", "pHYs", "acTL", "fcTL", "fdAT"};
        qsizetype at = 8;
        while (at + 12 <= file.size()) {
            const qsizetype length = read(file, at, 4, true);
            const QByteArray type = file.mid(at + 4, 4);
            if (type == "eXIf")
                metadataProbe::exifTags(file.mid(at + 8, length), found);
            else if (!drawn.contains(type))
                found.append(QStringLiteral("png:") + QString::fromLatin1(type));
            at += 12 + length;
            if (type == "IEND") {
                if (at != file.size())
                    found.append(QStringLiteral("after-end"));
                break;
            }
        }
        return found;
    }
    found.append(QStringLiteral("not-jpeg-or-png"));
    return found;
}

// The same as one line, for comparisons that print readably.
inline std::string pictureMetadataLine(const QByteArray& file)
{
    return pictureMetadata(file).join(QLatin1Char(' ')).toStdString();
}

} // namespace tessarin::test
