#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessarin {

// The shared in-memory table of text results (translations, transcriptions): the 256 most
// recently stored keys. Reading does not refresh a key; nothing is written to disk.
class LocalTextResultCache {
public:
    static constexpr int capacity = 256;

    static LocalTextResultCache& shared();

    std::optional<QString> value(const QString& key) const;
    void store(const QString& result, const QString& key);
    // Logout empties it.
    void clear();
    int count() const { return int(m_order.size()); }

    static QString translationKey(const QString& target, const QString& text);

private:
    QHash<QString, QString> m_results;
    QStringList m_order;
};

} // namespace tessarin
