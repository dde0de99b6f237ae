#pragma once

#include "Tessarin/Design/Emoji/EmojiCatalogue.h"

#include <QObject>

class QSettings;

namespace tessarin {

// The recent and favourite emoji, kept in the settings under fixed keys shared by every emoji
// panel. Each read decodes the stored text afresh; each change writes the normalised list and
// tells every panel through `changed`.
class EmojiListStore : public QObject {
    Q_OBJECT
public:
    static constexpr char recentKey[] = "tessarin.emojiPicker.recent";
    static constexpr char favoritesKey[] = "tessarin.emojiPicker.favorites";
    static constexpr int recentLimit = 10;

    // `settings` must outlive the store.
    explicit EmojiListStore(QSettings* settings, QObject* parent = nullptr);

    QString recentStorage() const;
    QString favoriteStorage() const;
    QList<EmojiPickerItem> recent() const;
    QList<EmojiPickerItem> favorites() const;
    bool isFavorite(const QString& symbol) const;

    // Moves the symbol to the front of the recent list, keeping at most ten.
    void recordRecent(const QString& symbol);
    // Appends the symbol to the favourites, or removes it when it is one.
    void toggleFavorite(const QString& symbol);

signals:
    void changed();

private:
    QString read(const char* key) const;
    void write(const char* key, const QStringList& symbols);

    QSettings* m_settings;
};

} // namespace tessarin
