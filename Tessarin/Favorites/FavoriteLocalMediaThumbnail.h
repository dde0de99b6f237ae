#pragma once

#include "TessarinStorage/Social/MomentFavoriteSnapshot.h"

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <optional>
#include <stop_token>

class QPainter;
class QWidget;

namespace tessarin {

class LocalImageThumbnailLoader;

// A saved picture or video of a favorite, as a local file and its optional poster.
struct FavoriteLocalMedia {
    QUrl url;
    MomentFavoriteSnapshot::Media::Kind kind = MomentFavoriteSnapshot::Media::Kind::image;
    std::optional<QUrl> posterURL;
    bool operator==(const FavoriteLocalMedia&) const = default;
};

// Draws favorites' media thumbnails for painted cards: the card surface with the downscaled
// picture over it once loaded (the photo or video glyph until then). Loads through the
// thumbnail loader it is given and keeps the decoded pictures it drew, bounded in bytes; a picture no longer
// in view stops waiting for the loader. Main thread.
class FavoriteLocalMediaThumbnail : public QObject {
    Q_OBJECT
public:
    static inline const QString version = QStringLiteral("favorite-copy");
    static constexpr double longestSidePoints = 440;

    // `thumbnails` decodes the pictures; none: every card keeps its glyph.
    explicit FavoriteLocalMediaThumbnail(LocalImageThumbnailLoader* thumbnails, QObject* parent = nullptr);
    ~FavoriteLocalMediaThumbnail() override;

    // The file whose picture is shown: a picture's poster when given, else the picture itself;
    // only the poster of a video (a video without one shows the glyph).
    static std::optional<QUrl> pictureSource(const FavoriteLocalMedia& media);
    // Pixels of the longest side for a display scale (at least 1), rounded up.
    static qint64 maximumPixelSize(double displayScale);

    // The loaded picture, or null while it loads or when it cannot be loaded (a load starts on
    // the first ask).
    const QImage* picture(const FavoriteLocalMedia& media, double displayScale);
    void paint(QPainter& painter, const QRectF& rect, const FavoriteLocalMedia& media, const QWidget* widget);
    // Stops waiting for every picture still loading but those of `shown` (the cards in view), so
    // the loader drops the decodes of cards scrolled past or of a page that hid. A picture asked
    // for again loads anew.
    void keepLoadingOnly(const QList<FavoriteLocalMedia>& shown, double displayScale);
    int loadingCount() const { return int(m_loading.size()); }

signals:
    // A picture finished loading: draw again.
    void changed();

private:
    static std::optional<QString> keyOf(const FavoriteLocalMedia& media, double displayScale);
    QCoro::Task<void> load(QUrl file, qint64 pixels, QString key, std::stop_source stop);

    LocalImageThumbnailLoader* m_thumbnails;
    QCache<QString, QImage> m_pictures;
    // The loads in flight, each with the stop that takes it back.
    QHash<QString, std::stop_source> m_loading;
    QSet<QString> m_failed;
};

} // namespace tessarin
