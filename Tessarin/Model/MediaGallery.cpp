/*
 * Builds a gallery's checked input and the error shown when loading fails.
 */
#include "Tessarin/Model/MediaGallery.h"

#include "Tessarin/Model/UserMessages.h"

#include <QSet>

namespace tessarin {

std::optional<MediaGallerySelection> MediaGallerySelection::make(const QList<MediaGalleryItem>& items,
                                                                 const QString& selectedID)
{
    MediaGallerySelection selection;
    QSet<QString> seen;
    for (const MediaGalleryItem& item : items) {
        // The first item with an id wins: a, b, a becomes a, b, with the order kept.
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

// description() reads m_kind and m_text, so m_utf8 must stay declared after them; it owns the
// bytes what() points to.
MediaGalleryLoadError::MediaGalleryLoadError(Kind kind, QString text)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_utf8(description().toUtf8())
{
}

QString MediaGalleryLoadError::description() const
{
    return m_kind == Kind::failed ? m_text : AppModelText::tr("图片尚未准备好，请重试");
}

} // namespace tessarin
