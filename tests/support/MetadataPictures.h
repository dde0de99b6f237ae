#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>

#include <cstdint>

namespace tessarin::test {

namespace metadataPictures {

inline void little(QByteArray& out, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

inline void big(QByteArray& out, std::uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

inline void segment(QByteArray& out, std::uint8_t marker, const QByteArray& payload)
{
    out.append(char(0xFF)).append(char(marker));
    big(out, std::uint32_t(payload.size() + 2), 2);
    out.append(payload);
}

inline std::uint32_t crc(const QByteArray& bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes) {
        c ^= std::uint8_t(b);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out;
    big(out, std::uint32_t(data.size()), 4);
    out.append(type + data);
    big(out, crc(type + data), 4);
    return out;
}

} // namespace metadataPictures

inline const QByteArray secretAuthor("Alice Zhang");
inline const QByteArray secretPath("/home/alice/Pictures/cat");

// A little-endian EXIF block as a phone writes it: camera make, author, the orientation and a
// GPS IFD with the latitude.
inline QByteArray exifWithPlace(int orientation)
{
    using metadataPictures::little;
    QByteArray t("II\x2A\0", 4);
    little(t, 8, 4);
    const QByteArray make("MakerCam\0", 9);
    const QByteArray artist = secretAuthor + '\0';
    const std::uint32_t makeAt = 8 + 2 + 4 * 12 + 4;
    const std::uint32_t artistAt = makeAt + std::uint32_t(make.size());
    const std::uint32_t gpsAt = (artistAt + std::uint32_t(artist.size()) + 1) & ~1u;
    const std::uint32_t latitudeAt = gpsAt + 2 + 2 * 12 + 4;
    little(t, 4, 2);
    const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        little(t, tag, 2);
        little(t, type, 2);
        little(t, count, 4);
        little(t, value, 4);
    };
    entry(0x010F, 2, std::uint32_t(make.size()), makeAt);
    entry(0x0112, 3, 1, std::uint32_t(orientation));
    entry(0x013B, 2, std::uint32_t(artist.size()), artistAt);
    entry(0x8825, 4, 1, gpsAt);
    little(t, 0, 4);
    t.append(make).append(artist);
    while (std::uint32_t(t.size()) < gpsAt)
        t.append('\0');
    little(t, 2, 2);
    entry(0x0001, 2, 2, 'N');
    entry(0x0002, 5, 3, latitudeAt);
    little(t, 0, 4);
    for (const std::uint32_t part : {39u, 1u, 54u, 1u, 4012u, 100u})
        little(t, part, 4);
    return t;
}

// A JPEG of the image with what cameras and editors add: EXIF with a place and the given
// orientation, XMP, an ICC profile with its name, Photoshop data, a comment and bytes after the end.
inline QByteArray jpegWithMetadata(const QImage& image, int orientation, int quality = 90)
{
    using metadataPictures::segment;
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    // After SOI and the JFIF segment.
    const qsizetype jfifEnd = 4 + ((std::uint8_t(plain.at(4)) << 8) | std::uint8_t(plain.at(5)));
    QByteArray added;
    segment(added, 0xE1, QByteArray("Exif\0\0", 6) + exifWithPlace(orientation));
    segment(added, 0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta>" + secretAuthor + "</x:xmpmeta>");
    segment(added, 0xE2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + "desc " + secretAuthor + "'s display");
    segment(added, 0xED, QByteArray("Photoshop 3.0\0", 14) + secretPath);
    segment(added, 0xFE, secretPath);
    return plain.left(jfifEnd) + added + plain.mid(jfifEnd) + secretPath;
}

// A PNG of the image with text chunks (an author and a home-folder path), an ICC profile and an
// eXIf chunk with a place and the given orientation.
inline QByteArray pngWithMetadata(QImage image, int orientation)
{
    image.setText(QStringLiteral("Author"), QString::fromLatin1(secretAuthor));
    image.setText(QStringLiteral("Comment"), QString::fromLatin1(secretPath));
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    const qsizetype idat = png.indexOf("IDAT") - 4;
    return png.left(idat) + metadataPictures::pngChunk("eXIf", exifWithPlace(orientation)) + png.mid(idat);
}

} // namespace tessarin::test
