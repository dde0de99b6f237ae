#include "Tessarin/Model/MediaGallery.h"

#include <QSet>

namespace tessarin {

std::optional<MediaGallerySelection> MediaGallerySelection::make(const QList<MediaGalleryItem>& items,
                                                                 const QString& selectedID)
{
    MediaGallerySelection selection;
    QSet<QString> seen;
    for (const MediaGalleryItem& item : items) {
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        selection.items.append(item);
    }
    if (!seen.contains(selectedID))
        return std::nullopt;
    selection.selectedID = selectedID;
    return selection;
}

} // namespace tessarin
