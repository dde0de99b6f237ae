#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <memory>

namespace tessarin {

// A decoded picture, upright and turned as asked, with the pixel size of the whole source
// (turned the same way) even when a smaller preview was decoded.
struct MediaViewerLoadedImage {
    QImage image;
    QSizeF sourceSize;
};

// Set by the caller to call a running decode off; the decode then throws OperationCancelled.
using MediaViewerCancelFlag = std::shared_ptr<std::atomic_bool>;

// The viewers' file and pixel work: decoding with hard size limits, quarter turns, PNG writing,
// exporting a source file unchanged, and private temporary copies, each in its own
// "tessarin-media-<UUID>" folder directly in the temporary directory. One operation runs at a
// time, off the main thread; callers await them on the main thread. Failures are
// MediaViewerFailure, MediaViewerFileError or OperationCancelled.
class MediaViewerImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 largestFileBytes = 209'715'200;
    static constexpr double largestPixels = 100'000'000;
    static constexpr double largestFullResolutionPixels = 24'000'000;
    static constexpr int previewPixelSize = 3072;
    static inline const QString folderPrefix = QStringLiteral("tessarin-media-");
    static inline const QString temporaryPNGName = QStringLiteral("图片.png");

    // The application's loader, its temporary directory the private scratch root.
    static MediaViewerImageLoader& shared();
    // $XDG_RUNTIME_DIR (else the cache folder) / "tessarin<instance>-media": the viewers'
    // temporary directory, private to the user rather than the shared /tmp.
    static QString defaultTemporaryDirectory();

    explicit MediaViewerImageLoader(QString temporaryDirectory, QObject* parent = nullptr);
    explicit MediaViewerImageLoader(QObject* parent = nullptr);
    ~MediaViewerImageLoader() override;

    QString temporaryDirectory() const { return m_temporaryDirectory; }

    QCoro::Task<MediaViewerLoadedImage> loadImage(QUrl url, bool fullResolution, int turns,
                                                  MediaViewerCancelFlag cancelled = {});
    // Turned clockwise on screen by `turns` quarter turns (taken modulo 4, so -1 is 3).
    static QImage rotated(const QImage& image, int turns);
    // Refuses a target that is one of `protecting` (after resolving links and dot parts).
    QCoro::Task<void> writePNG(QImage image, QUrl target, QList<QUrl> protecting);
    // Stages a copy beside the destination and moves it into place; never onto the source.
    QCoro::Task<void> exportOriginal(QUrl source, QUrl destination, QList<QUrl> protecting);
    QCoro::Task<QUrl> writeTemporaryPNG(QImage image);
    QCoro::Task<QUrl> exportTemporaryCopy(QUrl source);
    // Deletes the copy's folder only when it is a "tessarin-media-" folder directly in the
    // temporary directory; anything else is left alone. Main thread, no waiting.
    void removeTemporary(const QUrl& url) const;
    // Removes every copy folder an earlier run left behind.
    void sweep() const;

private:
    template <typename Work>
    auto run(Work work);

    QString m_temporaryDirectory;
    QThreadPool m_worker;
};

} // namespace tessarin
