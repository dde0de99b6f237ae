// Favorites: saving with the link between a favorite's server copy and its local file, the
// queue of server copies still to delete, tags, search and the observed list.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/ChatStore/TextSearch.h"
#include "TessarinStorage/Social/FavoritePin.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace tessarin {

void ChatStore::upsertFavorite(FavoriteRecord record)
{
    write([&record](Connection& db) {
        if (const auto stored = fetchRecordByKey<FavoriteRecord>(db, record.favID)) {
            if (!record.pin)
                record.pin = stored->pin;
            // A favorite from another device never carries a local path: keep ours while it
            // still names the same server copy.
            if (FavoritePin::sameCopy(stored->pin, record.pin)) {
                record.pin = stored->pin;
                if (!record.localPath)
                    record.localPath = stored->localPath;
            }
        }
        saveRecord(db, record);
    });
}

void ChatStore::insertFavorite(const FavoriteRecord& record)
{
    write([&record](Connection& db) { insertRecord(db, record); });
}

std::optional<FavoriteRecord> ChatStore::fetchFavorite(const SyncItemID& favID) const
{
    return read([&favID](Connection& db) { return fetchRecordByKey<FavoriteRecord>(db, favID); });
}

std::vector<FavoriteRecord> ChatStore::fetchFavorites(std::optional<FavoriteKind> kind, int limit) const
{
    return read([&](Connection& db) {
        if (kind)
            return fetchRecords<FavoriteRecord>(db, "kind = ? ORDER BY createdAt DESC LIMIT ?", *kind, rowLimit(limit));
        return fetchRecords<FavoriteRecord>(db, "ORDER BY createdAt DESC LIMIT ?", rowLimit(limit));
    });
}

namespace {
// The favorites an observation delivered last, by id.
struct DeliveredFavorites {
    std::mutex mutex;
    QHash<SyncItemID, FavoriteRecord> byID;
};
} // namespace

std::unique_ptr<ValueObservation<std::vector<FavoriteRecord>>> ChatStore::observeFavorites() const
{
    // A favorite that did not change comes again as the copy delivered before, sharing its
    // strings. The receiver compares each list with the one before on the main thread: read
    // afresh, every body of every favorite was compared character by character there, megabytes
    // for each change; shared, an unchanged body compares by its address.
    auto delivered = std::make_shared<DeliveredFavorites>();
    return observe<std::vector<FavoriteRecord>>({"favorite"}, [delivered](Connection& db) {
        std::vector<FavoriteRecord> favorites = fetchRecords<FavoriteRecord>(db, "ORDER BY createdAt DESC");
        QHash<SyncItemID, FavoriteRecord> byID;
        byID.reserve(qsizetype(favorites.size()));
        const std::lock_guard lock(delivered->mutex);
        for (FavoriteRecord& favorite : favorites) {
            const auto before = delivered->byID.constFind(favorite.favID);
            if (before != delivered->byID.constEnd() && *before == favorite)
                favorite = *before;
            byID.insert(favorite.favID, favorite);
        }
        delivered->byID = std::move(byID);
        return favorites;
    });
}

void ChatStore::removeFavoriteForSync(Connection& db, const SyncItemID& favID)
{
    if (const auto stored = fetchRecordByKey<FavoriteRecord>(db, favID); stored && stored->pin) {
        std::optional<BlobID> copy;
        try {
            copy = FavoritePin::copyBlobID(*stored->pin);
        } catch (const FavoritePin::ParseError&) {
            // An unreadable descriptor names no copy we could delete; the favorite goes anyway
            // rather than staying undeletable.
            qCWarning(log::store) << "favorite" << favID.hex()
                                  << "has an unreadable server-copy descriptor; no copy queued for deletion";
        }
        if (copy)
            db.execute("INSERT OR IGNORE INTO favoriteBlobDeletion(favID, blobID) VALUES (?, ?)", favID, *copy);
    }
    deleteRecordByKey<FavoriteRecord>(db, favID);
}

void ChatStore::deleteFavorite(const SyncItemID& favID)
{
    write([&favID](Connection& db) { removeFavoriteForSync(db, favID); });
}

bool ChatStore::setFavoriteLocalPath(const SyncItemID& favID, const QString& localPath, const QByteArray& pin)
{
    return write([&](Connection& db) {
        db.execute("UPDATE favorite SET localPath = ? WHERE favID = ? AND pin = ?", localPath, favID, pin);
        return db.changes() > 0;
    });
}

std::vector<ChatStore::FavoriteBlobDeletion> ChatStore::pendingFavoriteBlobDeletions() const
{
    return read([](Connection& db) {
        return db.fetchAll("SELECT favID, blobID FROM favoriteBlobDeletion", [](const Statement& row) {
            return FavoriteBlobDeletion{row.get<SyncItemID>("favID"), row.get<BlobID>("blobID")};
        });
    });
}

void ChatStore::removeFavoriteBlobDeletion(const SyncItemID& favID, const BlobID& blobID)
{
    write([&](Connection& db) {
        db.execute("DELETE FROM favoriteBlobDeletion WHERE favID = ? AND blobID = ?", favID, blobID);
    });
}

std::vector<FavoriteRecord> ChatStore::searchFavorites(const QString& query, int limit) const
{
    const QString trimmed = textSearch::trimmed(query);
    if (trimmed.isEmpty())
        return {};
    if (textSearch::usesLike(trimmed)) {
        const QString pattern = textSearch::likeContainsPattern(trimmed);
        return read([&](Connection& db) {
            return fetchRecords<FavoriteRecord>(
                db, "title LIKE ? ESCAPE '\\' OR body LIKE ? ESCAPE '\\' ORDER BY createdAt DESC LIMIT ?", pattern,
                pattern, rowLimit(limit));
        });
    }
    const auto phrase = textSearch::fullTextPhrase(trimmed);
    if (!phrase)
        return {};
    return read([&](Connection& db) {
        return db.fetchAll("SELECT favorite.* FROM favorite"
                           " JOIN favoriteFTS ON favoriteFTS.rowid = favorite.rowid"
                           " WHERE favoriteFTS MATCH ? ORDER BY favorite.createdAt DESC LIMIT ?",
                           &readRecord<FavoriteRecord>, *phrase, rowLimit(limit));
    });
}

void ChatStore::setFavoriteTags(const SyncItemID& favID, const QStringList& tags)
{
    // An empty list stores the empty text, not NULL.
    const QString joined = tags.isEmpty() ? QStringLiteral("") : tags.join(QLatin1Char(','));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    write([&](Connection& db) {
        db.execute("UPDATE favorite SET tags = ?, updatedAt = ? WHERE favID = ?", joined, now, favID);
    });
}

} // namespace tessarin
