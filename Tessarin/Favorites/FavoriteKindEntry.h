#pragma once

#include "Tessarin/Design/AppIcon.h"
#include "TessarinStorage/Social/FavoriteRecord.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// One entry of the favorites sidebar: all favorites (no kind) or one kind, with its title and icon.
struct FavoriteKindEntry {
    std::optional<FavoriteKind> kind;
    const char* title; // untranslated; favoriteKindTitle gives the shown text
    AppIcon icon;
};

// The sidebar's seven entries in their fixed order.
const QList<FavoriteKindEntry>& favoriteKindEntries();
// The shown title of an entry; "全部收藏" for no kind.
QString favoriteKindTitle(std::optional<FavoriteKind> kind);
AppIcon favoriteKindIcon(FavoriteKind kind);
// The favorite's title when it has a non-empty one (untrimmed; a file's as its card shows the
// name, a picture's or a voice message's without overrides), else its kind's title.
QString favoriteDisplayTitle(const FavoriteRecord& favorite);
// The favorite's body as it is shown: a file's as its card shows the name.
std::optional<QString> favoriteDisplayBody(const FavoriteRecord& favorite);

} // namespace tessarin
