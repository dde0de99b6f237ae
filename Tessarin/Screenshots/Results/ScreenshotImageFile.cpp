#include "Tessarin/Screenshots/Results/ScreenshotImageFile.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin::ScreenshotImageFile {

QCoro::Task<QImage> load(QString path)
{
    QFuture<QImage> decoding = QtConcurrent::run([path] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        return reader.read();
    });
    const QImage image = co_await std::move(decoding);
    co_return image;
}

std::optional<QByteArray> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace tessarin::ScreenshotImageFile
