#pragma once

#include "Tessarin/Favorites/FavoriteLocalMediaThumbnail.h"
#include "TessarinStorage/Social/FavoriteRecord.h"

#include <optional>

class QPainter;
class QRectF;
class QWidget;

namespace tessarin {

class AppModel;

// The picture of a favorite's card: its local picture, the first medium of a saved moment,
// or else the kind's glyph on the card surface.
namespace FavoriteThumbnail {

// The medium the card shows; nothing for the glyph. Looks at the disk only for a picture
// favorite's vault file.
std::optional<FavoriteLocalMedia> media(const AppModel& model, const FavoriteRecord& favorite,
                                        const MomentFavoriteSnapshot* momentSnapshot);

void paint(QPainter& painter, const QRectF& rect, const FavoriteRecord& favorite,
           const std::optional<FavoriteLocalMedia>& media, FavoriteLocalMediaThumbnail& pictures, const QWidget* widget);

} // namespace FavoriteThumbnail
} // namespace tessarin
