#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

namespace tessarin::ScreenshotImageFile {

// Decodes the whole picture on the thread pool, so a large screenshot does not hold up the
// window; a null image when the file is missing or not a picture.
QCoro::Task<QImage> load(QString path);
// The file's bytes; none when it cannot be read.
std::optional<QByteArray> read(const QString& path);
// Writes the picture as a PNG file, whole or not at all: none when written, else the reason.
std::optional<QString> writePNG(const QImage& picture, const QString& path);

} // namespace tessarin::ScreenshotImageFile
