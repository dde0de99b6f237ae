#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QRectF>
#include <QUrl>

#include <exception>

namespace tessarin {

// Reads a picture the user picked and renders a framed square of it as the avatar file:
// a 512 by 512 pixel sRGB PNG.
namespace ProfileAvatarImageIO {

constexpr int avatarSide = 512;
constexpr int maximumLoadedSide = 4096;

class Failure : public std::exception {
public:
    enum class Kind { unreadable, invalidDimensions, encoding };
    explicit Failure(Kind kind);
    Kind kind() const { return m_kind; }
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QByteArray m_what;
};

// The picture upright, at most 4096 pixels on its longer side, decoded off the main thread;
// throws Failure::unreadable.
QCoro::Task<QImage> loadImage(QUrl url);
// The same, synchronously (any thread).
QImage readImage(const QUrl& url);
// `crop` is in the picture's pixels, origin top-left; its left and bottom edges fall on the
// avatar's. Throws Failure::encoding for an empty crop. Any thread.
QByteArray renderAvatar(const QImage& image, const QRectF& crop);
// Throws Failure::encoding.
QByteArray pngData(const QImage& image);

} // namespace ProfileAvatarImageIO

} // namespace tessarin
