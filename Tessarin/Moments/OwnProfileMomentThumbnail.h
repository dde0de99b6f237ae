#pragma once

#include "Tessarin/Media/LocalImageThumbnailLoader.h"

#include <QUrl>
#include <QWidget>

#include <optional>

namespace tessarin {

// One local image as a small square-cropped thumbnail, over a neutral placeholder while it
// loads or when it cannot be read. The caller gives it its frame.
class OwnProfileMomentThumbnail : public QWidget {
    Q_OBJECT
public:
    static constexpr int pointsPerSide = 66;

    // `thumbnails` decodes the picture; none: the placeholder stays.
    OwnProfileMomentThumbnail(QUrl url, LocalImageThumbnailLoader* thumbnails, QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(QUrl url);
    // The picture is shown only when it was loaded for the current URL.
    bool showsImage() const { return m_loadedURL == m_url && m_image.has_value(); }
    bool finishedLoading() const { return m_loadedURL == m_url; }

    // The loader request for a display scale: 66 pixels per point of scale, at least scale 1.
    static LocalImageThumbnailLoader::Request request(const QUrl& url, double displayScale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    QCoro::Task<void> runLoad(quint64 generation, LocalImageThumbnailLoader::Request request);

    QUrl m_url;
    LocalImageThumbnailLoader* m_thumbnails;
    std::optional<LocalImageThumbnail> m_image;
    std::optional<QUrl> m_loadedURL;
    quint64 m_generation = 0;
    bool m_started = false;
};

} // namespace tessarin
