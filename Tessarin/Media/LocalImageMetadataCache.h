#pragma once

#include "Tessarin/Media/LocalImageThumbnailLoader.h"

#include <QHash>
#include <QMutex>
#include <QSizeF>

#include <map>
#include <optional>

namespace tessarin {

// The full pixel sizes of local images already read, by file and version, so a view can size
// itself before any thumbnail is decoded; the thumbnail loader keeps one. Bounded; the least
// recently used entry goes first. Safe from any thread.
class LocalImageMetadataCache {
public:
    static constexpr int countLimit = 1024;

    // The size known for the request's file and version (any pixel size), or none; never
    // reads the file.
    std::optional<QSizeF> cachedSize(const LocalImageThumbnailLoader::Request& request);
    void store(const LocalImageThumbnailLoader::Request& request, QSizeF size);
    int count();

private:
    struct Entry {
        QSizeF size;
        quint64 lastUse = 0;
    };
    static QString key(const LocalImageThumbnailLoader::Request& request);

    QMutex m_lock;
    void touch(Entry& entry, const QString& entryKey);

    QHash<QString, Entry> m_entries;
    // The keys by last use, so that the least recently used is found without a walk of every
    // entry at each store of a full cache.
    std::map<quint64, QString> m_byLastUse;
    quint64 m_generation = 0;
};

} // namespace tessarin
