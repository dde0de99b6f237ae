/*
 * Translates favorite kinds to their stored text and back by scanning one table, which also
 * supplies the list of all kinds in its own order.
 */
#include "TessarinStorage/Social/FavoriteKind.h"

#include <array>
#include <utility>

namespace tessarin {

namespace {
// Stored records hold these texts, so a changed one would make earlier records read as an unknown
// kind.
constexpr std::array<std::pair<FavoriteKind, const char*>, 6> kKinds{{
    {FavoriteKind::text, "text"},
    {FavoriteKind::image, "image"},
    {FavoriteKind::file, "file"},
    {FavoriteKind::voice, "voice"},
    {FavoriteKind::link, "link"},
    {FavoriteKind::moment, "moment"},
}};
} // namespace

QString favoriteKindText(FavoriteKind kind)
{
    for (const auto& [k, text] : kKinds) {
        if (k == kind)
            return QString::fromLatin1(text);
    }
    // Reached only by a value that has no row in the table; the result is a null string.
    return {};
}

std::optional<FavoriteKind> favoriteKindFromText(const QString& text)
{
    for (const auto& [kind, name] : kKinds) {
        if (text == QLatin1String(name))
            return kind;
    }
    return std::nullopt;
}

QList<FavoriteKind> allFavoriteKinds()
{
    QList<FavoriteKind> kinds;
    for (const auto& entry : kKinds)
        kinds.append(entry.first);
    return kinds;
}

} // namespace tessarin
