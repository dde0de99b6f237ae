#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

namespace tessarin {

// Poster frames of local videos for the gallery's tiles: the first frame, upright and at most
// 240 pixels on each side, made one at a time off the main thread. Main thread.
class MediaGalleryVideoThumbnail : public QObject {
    Q_OBJECT
public:
    static constexpr int posterPixelSize = 240;

    // The application's instance, a child of the application object.
    static MediaGalleryVideoThumbnail& shared();

    explicit MediaGalleryVideoThumbnail(QObject* parent = nullptr);
    ~MediaGalleryVideoThumbnail() override;

    // Nothing for a file that cannot be read or has no first frame, or when `cancelled` was set
    // before its turn came.
    QCoro::Task<std::optional<QImage>> poster(QUrl url, std::shared_ptr<std::atomic_bool> cancelled = {});

private:
    QThreadPool m_worker;
};

} // namespace tessarin
