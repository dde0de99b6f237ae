#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace tessarin::test {

// The bytes of a plain picture of that size in that image format.
inline QByteArray encodedPicture(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace tessarin::test
