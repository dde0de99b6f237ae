/*
 * Makes poster images on a thread pool of its own. The coroutine queues a job there, the job reads
 * the frame, and the awaited future brings it back; a failure, a cancelled request or a null image
 * comes out as an empty optional.
 */
#include "Tessarin/Media/MediaGalleryVideoThumbnail.h"

#include "Tessarin/Model/ApplicationChild.h"
#include "TessarinKit/Moments/VideoProbe.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {

namespace {

std::optional<QImage> firstFrame(const QString& path, const std::shared_ptr<std::atomic_bool>& cancelled)
{
    // The flag is read once, when the job starts, so setting it later does not stop a frame
    // already being made.
    if (cancelled && cancelled->load())
        return std::nullopt;
    try {
        return VideoProbe::frame(path, 0, MediaGalleryVideoThumbnail::posterPixelSize);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

MediaGalleryVideoThumbnail& MediaGalleryVideoThumbnail::shared()
{
    return applicationChild<MediaGalleryVideoThumbnail>();
}

MediaGalleryVideoThumbnail::MediaGalleryVideoThumbnail(QObject* parent) : QObject(parent)
{
    // One thread makes the queued jobs run one after another.
    m_worker.setMaxThreadCount(1);
}

MediaGalleryVideoThumbnail::~MediaGalleryVideoThumbnail()
{
    m_worker.waitForDone();
}

QCoro::Task<std::optional<QImage>> MediaGalleryVideoThumbnail::poster(QUrl url, std::shared_ptr<std::atomic_bool> cancelled)
{
    if (!url.isLocalFile())
        co_return std::nullopt;
    const QString path = url.toLocalFile();
    QFuture<std::optional<QImage>> making = QtConcurrent::run(&m_worker, &firstFrame, path, cancelled);
    std::optional<QImage> frame = co_await making;
    if (frame && frame->isNull())
        frame.reset();
    co_return frame;
}

} // namespace tessarin
