#include "Tessarin/Favorites/FavoriteKindEntry.h"

#include "Tessarin/Attachments/FileMessageCard.h"
#include "Tessarin/Design/ShownMessageBody.h"

#include "TessarinCore/Text/DirectionControls.h"

#include <QCoreApplication>

namespace tessarin {

const QList<FavoriteKindEntry>& favoriteKindEntries()
{
    static const QList<FavoriteKindEntry> entries{
        {std::nullopt, QT_TRANSLATE_NOOP("tessarin::FavoritesView", "全部收藏"), AppIcon::grid},
        {FavoriteKind::link, QT_TRANSLATE_NOOP("tessarin::FavoritesView", "链接"), AppIcon::link},
        {FavoriteKind::image, QT_TRANSLATE_NOOP("tessarin::FavoritesView", "图片与视频"), AppIcon::photo},
        {FavoriteKind::moment, QT_TRANSLATE_NOOP("tessarin::FavoritesView", "朋友圈"), AppIcon::moments},
        {FavoriteKind::text, QT_TRANSLATE_NOOP("tessarin::FavoritesView", "文本"), AppIcon::docText},
        {FavoriteKind::file, QT_TRANSLATE_NOOP("tessarin::FavoritesView", "文件"), AppIcon::folder},
        {FavoriteKind::voice, QT_TRANSLATE_NOOP("tessarin::FavoritesView", "语音"), AppIcon::waveformCircle},
    };
    return entries;
}

namespace {
const FavoriteKindEntry& entryFor(std::optional<FavoriteKind> kind)
{
    for (const FavoriteKindEntry& entry : favoriteKindEntries()) {
        if (entry.kind == kind)
            return entry;
    }
    return favoriteKindEntries().front();
}
} // namespace

QString favoriteKindTitle(std::optional<FavoriteKind> kind)
{
    return QCoreApplication::translate("tessarin::FavoritesView", entryFor(kind).title);
}

AppIcon favoriteKindIcon(FavoriteKind kind)
{
    return entryFor(kind).icon;
}

QString favoriteDisplayTitle(const FavoriteRecord& favorite)
{
    if (!favorite.title || favorite.title->isEmpty())
        return favoriteKindTitle(favorite.kind);
    // A file's title is its sender's file name.
    if (favorite.kind == FavoriteKind::file)
        return shownName(*favorite.title);
    // So is a picture's or a voice message's that had a name, possibly saved on another device
    // with its overrides, which would turn its extension around. One without a name is titled
    // with the sender's and the conversation's names as isolates: those stay.
    if (favorite.kind == FavoriteKind::image || favorite.kind == FavoriteKind::voice) {
        QString title = *favorite.title;
        title.removeIf([](QChar c) { return DirectionControls::isEmbeddingOrOverride(c.unicode()); });
        return title;
    }
    return *favorite.title;
}

std::optional<QString> favoriteDisplayBody(const FavoriteRecord& favorite)
{
    // So is a file's body, copied from its message.
    if (favorite.body && favorite.kind == FavoriteKind::file)
        return shownName(*favorite.body);
    return favorite.body;
}

} // namespace tessarin
