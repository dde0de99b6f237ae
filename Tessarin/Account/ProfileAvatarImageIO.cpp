/*
 * Decodes a local picture file and draws a cropped square of it into a fixed-size image that is
 * encoded as PNG. loadImage() runs readImage() on the thread pool and raises its failure again for
 * the awaiting caller, while renderAvatar() draws and then passes the result to pngData(). Errors
 * leave as Failure, whose kind selects the translated text.
 */
#include "Tessarin/Account/ProfileAvatarImageIO.h"

#include "TessarinKit/Messaging/UprightImageRead.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>


namespace tessarin::ProfileAvatarImageIO {
namespace {

struct Loaded {
    QImage image;
    bool failed = false;
};

} // namespace

// description() reads m_kind, so m_kind must stay declared before m_what. The UTF-8 copy is kept
// because what() returns a pointer into it.
Failure::Failure(Kind kind) : m_kind(kind), m_what(description().toUtf8()) {}

QString Failure::description() const
{
    switch (m_kind) {
    case Kind::unreadable: return QCoreApplication::translate("ProfileAvatarImageIO", "无法读取这张图片，请选择其他图片");
    case Kind::invalidDimensions: return QCoreApplication::translate("ProfileAvatarImageIO", "头像图片格式无效");
    case Kind::encoding: return QCoreApplication::translate("ProfileAvatarImageIO", "头像保存失败，请重试");
    }
    return {};
}

QImage readImage(const QUrl& url)
{
    if (!url.isLocalFile())
        throw Failure(Failure::Kind::unreadable);
    QImageReader reader(url.toLocalFile());
    QImage image = readUprightImage(reader, maximumLoadedSide, PixelRounding::down);
    if (image.isNull())
        throw Failure(Failure::Kind::unreadable);
    return image;
}

QCoro::Task<QImage> loadImage(QUrl url)
{
    // The failure travels as a value: the pool does not carry exceptions that are not QExceptions.
    QFuture<Loaded> reading = QtConcurrent::run([url] {
        try {
            return Loaded{readImage(url), false};
        } catch (const Failure&) {
            return Loaded{{}, true};
        }
    });
    const Loaded loaded = co_await reading;
    if (loaded.failed)
        throw Failure(Failure::Kind::unreadable);
    co_return loaded.image;
}

QByteArray renderAvatar(const QImage& image, const QRectF& crop)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes.
    if (!(crop.width() > 0) || !(crop.height() > 0))
        throw Failure(Failure::Kind::encoding);
    QImage avatar(avatarSide, avatarSide, QImage::Format_ARGB32_Premultiplied);
    if (avatar.isNull())
        throw Failure(Failure::Kind::encoding);
    avatar.setColorSpace(QColorSpace::SRgb);
    // A new QImage holds uninitialised pixels, so it has to be cleared before drawing.
    avatar.fill(Qt::transparent);
    // The whole picture is drawn enlarged and shifted, and the avatar's edges cut it. A crop of
    // 256 by 256 at (64, 32) gives scale 2, left edge -128 and top edge 512 - 288 * 2 = -64.
    const double scale = avatarSide / crop.width();
    {
        // The inner block ends the painter before the image is read for encoding.
        QPainter painter(&avatar);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The crop's left edge on the avatar's left edge, its bottom edge on the avatar's bottom.
        const QRectF target(-crop.left() * scale, avatarSide - crop.bottom() * scale, image.width() * scale,
                            image.height() * scale);
        painter.drawImage(target, image);
    }
    return pngData(avatar);
}

QByteArray pngData(const QImage& image)
{
    if (image.isNull())
        throw Failure(Failure::Kind::encoding);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw Failure(Failure::Kind::encoding);
    return bytes;
}

} // namespace tessarin::ProfileAvatarImageIO
