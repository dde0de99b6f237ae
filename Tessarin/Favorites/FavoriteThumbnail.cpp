/*
 * Chooses the picture that stands for a favorite and draws it, or draws the kind's glyph when
 * there is none. paint() branches on the optional that media() returns: a value goes to the given
 * thumbnail painter, an empty one to the glyph. Neither function keeps state. An archive path
 * refused with an exception ends inside media(), as an empty result or a missing poster.
 */
#include "Tessarin/Favorites/FavoriteThumbnail.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Favorites/FavoriteKindEntry.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinKit/Moments/MomentFavoriteArchive.h"

#include <QPainter>

namespace tessarin::FavoriteThumbnail {

std::optional<FavoriteLocalMedia> media(const AppModel& model, const FavoriteRecord& favorite,
                                        const MomentFavoriteSnapshot* momentSnapshot)
{
    if (favorite.kind == FavoriteKind::image) {
        const std::optional<QUrl> url = model.favoriteLocalFileURL(favorite);
        if (url)
            return FavoriteLocalMedia{*url, MomentFavoriteSnapshot::Media::Kind::image, std::nullopt};
        return std::nullopt;
    }
    // The emptiness check has to come before front() below, which needs at least one medium.
    if (favorite.kind != FavoriteKind::moment || !momentSnapshot || momentSnapshot->media().isEmpty()
        || !favorite.localPath)
        return std::nullopt;
    const MomentFavoriteSnapshot::Media& first = momentSnapshot->media().front();
    const MomentFavoriteArchive archive(model.favoritesArchiveRoot());
    FavoriteLocalMedia shown;
    shown.kind = first.kind;
    try {
        shown.url = QUrl::fromLocalFile(archive.fileURL(*favorite.localPath, first.relativePath));
    } catch (const std::exception&) {
        // Without the medium itself nothing can be shown, unlike a refused poster below.
        return std::nullopt;
    }
    if (first.posterRelativePath) {
        try {
            shown.posterURL = QUrl::fromLocalFile(archive.fileURL(*favorite.localPath, *first.posterRelativePath));
        } catch (const std::exception&) {
            // A refused poster only drops the poster.
        }
    }
    return shown;
}

void paint(QPainter& painter, const QRectF& rect, const FavoriteRecord& favorite,
           const std::optional<FavoriteLocalMedia>& media, FavoriteLocalMediaThumbnail& pictures, const QWidget* widget)
{
    if (media) {
        pictures.paint(painter, rect, *media, widget);
        return;
    }
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.fillRect(rect, DesignTokens::cardSurface().in(widget));
    // Centres a 22 by 22 glyph, 11 being half its side: in a rect from x 0 to 100 it spans 39 to
    // 61.
    AppIconView::paint(painter, QRectF(rect.center().x() - 11, rect.center().y() - 11, 22, 22),
                       favoriteKindIcon(favorite.kind), AppIconVariant::outline,
                       DesignTokens::secondaryLabel().in(widget));
    painter.restore();
}

} // namespace tessarin::FavoriteThumbnail
