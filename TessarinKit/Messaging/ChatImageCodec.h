#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

// The picture routines used before a picture is sealed for a chat message: whether it may be
// re-encoded, the smaller JPEG sent in its place, the picture without its metadata, its
// thumbnail and its displayed pixel size. Nothing they make carries metadata but the orientation.
// Stateless and thread-safe; failures are absent results.
namespace tessarin::ChatImageCodec {

struct Encoded {
    QByteArray data; // a JPEG file
    int width = 0;
    int height = 0;
    bool operator==(const Encoded&) const = default;
};

inline constexpr int sendingMaxPixelSize = 1920;
inline constexpr double sendingQuality = 0.75;
inline constexpr qint64 thumbnailMaxBytes = 40960;

// False for pictures with transparency, GIFs, animated or multi-image files and non-pictures.
bool canReencode(const QString& path);
// The JPEG to send in place of the picture, or none when it should go as it is.
std::optional<Encoded> encodeForSending(const QString& path);
// A picture that goes without being made smaller: its own bytes less every metadata but the
// orientation, or, where that cannot be done without decoding, its first frame re-encoded as a
// JPEG (a PNG when it has transparency).
struct Unmarked {
    QByteArray data;
    std::optional<QString> reencodedSuffix; // "jpg" or "png" when re-encoded
};
inline constexpr double reencodedQuality = 0.92;
std::optional<Unmarked> withoutMetadata(const QString& path);
// A JPEG of at most 40,960 bytes from the first frame, or none.
std::optional<Encoded> thumbnail(const QString& path);
// Width and height as displayed (orientation applied).
std::optional<QSize> pixelSize(const QString& path);
// The first frame, upright, longest side at most maxPixelSize, as a JPEG of the given quality (0…1).
std::optional<Encoded> jpeg(const QString& path, int maxPixelSize, double quality);

} // namespace tessarin::ChatImageCodec
