#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <exception>

namespace tessarin {

// The rules a profile picture meets on both sides, and the routines that check, scale and
// encode it: an avatar is one PNG of exactly 512×512 pixels, a cover one JPEG whose longer side
// is at most 2048 pixels, both at most 4 MiB. Sizes are read from the header before any pixel
// memory is allocated. Stateless; any thread.
namespace ProfileImageCodec {

inline constexpr int avatarPixelSize = 512;
inline constexpr int coverMaxPixelSize = 2048;
inline constexpr qsizetype maxByteCount = 4194304;
inline constexpr int coverJPEGQuality = 82;

enum class Type { png, jpeg };

class Failure : public std::exception {
public:
    enum class Kind { tooLarge, unreadable, wrongFormat, wrongDimensions, encoding };
    explicit Failure(Kind kind);
    Kind kind() const { return m_kind; }
    // The text shown to the user.
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const Failure& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
    QByteArray m_what;
};

QImage decodeAvatar(const QByteArray& data, Type type = Type::png);
QImage decodeCover(const QByteArray& data, Type type = Type::jpeg);
// `quality` -1 leaves the writer's default.
QByteArray encodeImage(const QImage& image, Type type = Type::png, int quality = -1);
// The picture file the user picked, upright, at most 2048 pixels on its longer side, as JPEG.
QByteArray coverData(const QString& path);
QByteArray coverJPEG(const QImage& image);
// Never enlarges; the result has no alpha channel.
QImage scaled(const QImage& image, int maxPixelSize);

} // namespace ProfileImageCodec

} // namespace tessarin
