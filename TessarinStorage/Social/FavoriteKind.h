#pragma once

#include "TessarinStorage/Database/SqlValue.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// What a favorite holds; stored as its text, which is also its form in the history archive.
enum class FavoriteKind { text, image, file, voice, link, moment };

QString favoriteKindText(FavoriteKind kind);
// Exact match, letter case included; nothing for any other text.
std::optional<FavoriteKind> favoriteKindFromText(const QString& text);
QList<FavoriteKind> allFavoriteKinds();

template <>
struct SqlValue<FavoriteKind> {
    static int bind(sqlite3_stmt* s, int i, FavoriteKind kind)
    {
        return SqlValue<QString>::bind(s, i, favoriteKindText(kind));
    }
    static std::optional<FavoriteKind> read(sqlite3_stmt* s, int i)
    {
        const auto text = SqlValue<QString>::read(s, i);
        return text ? favoriteKindFromText(*text) : std::nullopt;
    }
};

} // namespace tessarin
