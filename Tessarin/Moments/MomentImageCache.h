#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <optional>
#include <stop_token>

class QPainter;

namespace tessarin {

class LocalImageThumbnailLoader;

// The small pictures of the posts a page draws, decoded off the main thread by the thumbnail
// loader on first use; `changed` asks the page to draw again once one arrives. A
// picture the page no longer shows can stop waiting for the loader.
class MomentImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr int pixelSize = 480;

    // `thumbnails` decodes the pictures; none: every picture keeps its placeholder.
    explicit MomentImageCache(LocalImageThumbnailLoader* thumbnails, QObject* parent = nullptr)
        : QObject(parent), m_thumbnails(thumbnails)
    {
    }
    ~MomentImageCache() override;

    // Draws a picture filling `box`, cropped to it around its centre.
    static void drawCover(QPainter& painter, const QRect& box, const QImage& image);

    // The decoded picture, or null while it loads or when the file cannot be read.
    const QImage* image(const QUrl& url);
    bool isLoading(const QUrl& url) const { return m_loading.contains(url); }
    int loadingCount() const { return int(m_loading.size()); }
    // Stops waiting for every picture still loading but those of `shown`, so the loader drops the
    // decodes of posts scrolled past or of a page that hid; one asked for again loads anew.
    void keepLoadingOnly(const QSet<QUrl>& shown);

signals:
    void changed();

private:
    QCoro::Task<void> load(QUrl url, std::stop_source stop);

    LocalImageThumbnailLoader* m_thumbnails;
    QHash<QUrl, QImage> m_images; // decoded, or null for a file that cannot be read
    QHash<QUrl, std::stop_source> m_loading;
};

} // namespace tessarin
