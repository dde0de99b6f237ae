/*
 * Reads and writes screenshot files. Decoding runs on the thread pool, while raw reading and PNG
 * writing block the caller; failures come back as a null image, no bytes or an error text.
 */
#include "Tessarin/Screenshots/Results/ScreenshotImageFile.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin::ScreenshotImageFile {

QCoro::Task<QImage> load(QString path)
{
    // The path is captured by copy, so the worker thread shares no variable with the coroutine.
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
    // readAll() returns what it got even if reading broke off, so a partial file is told by the
    // error state.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> writePNG(const QImage& picture, const QString& path)
{
    // Data goes to a temporary file until commit(), so a failure leaves an earlier file at the
    // path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QImageWriter writer(&file, "png");
    if (!writer.write(picture)) {
        file.cancelWriting();
        // A failed write to the file is told by the file; the writer only says it failed.
        return file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace tessarin::ScreenshotImageFile
