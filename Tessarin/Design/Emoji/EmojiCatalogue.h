#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tessarin {

// One emoji of the built-in catalogue.
struct EmojiPickerItem {
    QString symbol;
    QString name;
    QString keywords; // separated by single spaces
    friend bool operator==(const EmojiPickerItem&, const EmojiPickerItem&) = default;
};

// The fixed catalogue of 130 emoji, its search and the stored form of the recent and favourite
// lists (compact JSON arrays of symbols).
namespace EmojiCatalogue {

enum class Category { all, favorites };

const QList<EmojiPickerItem>& catalog();
const EmojiPickerItem* find(const QString& symbol);
// The emoji's name in the interface language (the catalogue holds the Chinese one).
QString displayName(const EmojiPickerItem& item);
// Catalogue rows only, first occurrence wins, in stored order; unreadable text is empty.
QList<EmojiPickerItem> decodeEmojiList(const QString& stored);
QString encodeEmojiList(const QStringList& symbols);
QStringList symbols(const QList<EmojiPickerItem>& items);
// The rows of `base` whose symbol, name (either language) or keywords contain the trimmed query.
QList<EmojiPickerItem> search(const QList<EmojiPickerItem>& base, const QString& query);

} // namespace EmojiCatalogue
} // namespace tessarin
