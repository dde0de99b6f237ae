/*
 * Every operation starts from the settings text: a change decodes the stored list, edits it as
 * plain symbols, writes the whole list back and then emits `changed`, so listeners that read in
 * response see the new state.
 */
#include "Tessarin/Design/Emoji/EmojiListStore.h"

#include <QSettings>

namespace tessarin {

EmojiListStore::EmojiListStore(QSettings* settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
}

QString EmojiListStore::read(const char* key) const
{
    // A key that was never written reads as an empty JSON array, so it decodes to an empty list.
    return m_settings->value(QLatin1String(key), QStringLiteral("[]")).toString();
}

void EmojiListStore::write(const char* key, const QStringList& symbols)
{
    m_settings->setValue(QLatin1String(key), EmojiCatalogue::encodeEmojiList(symbols));
    emit changed();
}

QString EmojiListStore::recentStorage() const { return read(recentKey); }
QString EmojiListStore::favoriteStorage() const { return read(favoritesKey); }
QList<EmojiPickerItem> EmojiListStore::recent() const { return EmojiCatalogue::decodeEmojiList(recentStorage()); }
QList<EmojiPickerItem> EmojiListStore::favorites() const { return EmojiCatalogue::decodeEmojiList(favoriteStorage()); }

bool EmojiListStore::isFavorite(const QString& symbol) const
{
    return EmojiCatalogue::symbols(favorites()).contains(symbol);
}

void EmojiListStore::recordRecent(const QString& symbol)
{
    QStringList list = EmojiCatalogue::symbols(recent());
    list.removeAll(symbol);
    list.prepend(symbol);
    // A new symbol on a full list makes eleven and the oldest drops off; picking a listed one
    // again leaves the count unchanged.
    if (list.size() > recentLimit)
        list = list.mid(0, recentLimit);
    write(recentKey, list);
}

void EmojiListStore::toggleFavorite(const QString& symbol)
{
    QStringList list = EmojiCatalogue::symbols(favorites());
    if (list.contains(symbol))
        list.removeAll(symbol);
    else
        list.append(symbol);
    write(favoritesKey, list);
}

} // namespace tessarin
