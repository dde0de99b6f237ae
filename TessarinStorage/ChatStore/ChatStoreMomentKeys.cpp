// Moments epoch keys of every author, and the record of which own keys went to which friend.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

namespace tessarin {

void ChatStore::saveMomentEpochKey(const MomentEpochKeyRecord& key)
{
    write([&key](Connection& db) { saveRecord(db, key); });
}

void ChatStore::insertMomentEpochKey(const MomentEpochKeyRecord& key)
{
    write([&key](Connection& db) {
        db.execute("INSERT INTO momentEpochKey(ownerUserID, epochID, mek, validFrom, receivedAt) VALUES (?, ?, ?, ?, ?)",
                   key.ownerUserID, key.epochID, key.mek, key.validFrom, key.receivedAt);
    });
}

void ChatStore::insertMomentEpochKeyIfAbsent(const MomentEpochKeyRecord& key)
{
    write([&key](Connection& db) {
        // A key shared on request never overwrites one already held.
        db.execute("INSERT OR IGNORE INTO momentEpochKey(ownerUserID, epochID, mek, validFrom, receivedAt)"
                   " VALUES (?, ?, ?, ?, ?)",
                   key.ownerUserID, key.epochID, key.mek, key.validFrom, key.receivedAt);
    });
}

std::optional<MomentEpochKeyRecord> ChatStore::fetchMomentEpochKey(const UserID& ownerUserID, qint64 epochID) const
{
    return read([&](Connection& db) { return fetchRecordByKey<MomentEpochKeyRecord>(db, ownerUserID, epochID); });
}

std::vector<MomentEpochKeyRecord> ChatStore::fetchMomentEpochKeys(const UserID& ownerUserID) const
{
    return read([&](Connection& db) {
        return fetchRecords<MomentEpochKeyRecord>(db, "ownerUserID = ? ORDER BY epochID DESC", ownerUserID);
    });
}

std::optional<MomentEpochKeyRecord> ChatStore::fetchCurrentMomentEpochKey(const UserID& ownerUserID) const
{
    return read([&](Connection& db) -> std::optional<MomentEpochKeyRecord> {
        auto keys = fetchRecords<MomentEpochKeyRecord>(db, "ownerUserID = ? ORDER BY epochID DESC LIMIT 1", ownerUserID);
        if (keys.empty())
            return std::nullopt;
        return std::move(keys.front());
    });
}

MomentPageKeys ChatStore::fetchMomentPageKeys(const std::vector<std::pair<UserID, qint64>>& authorEpochs) const
{
    if (authorEpochs.empty())
        return {};
    // Read right after the previous page's commit: the writer still holds these pages.
    return withPool()->readOnWriter([&](Connection& db) {
        MomentPageKeys keys;
        std::set<UserID> authorsRead;
        std::set<std::pair<UserID, qint64>> epochsRead;
        for (const auto& [author, epoch] : authorEpochs) {
            if (authorsRead.insert(author).second) {
                if (std::optional<ContactRecord> contact = fetchRecordByKey<ContactRecord>(db, author))
                    keys.contacts.emplace(author, std::move(*contact));
            }
            if (epochsRead.insert({author, epoch}).second) {
                if (std::optional<MomentEpochKeyRecord> key = fetchRecordByKey<MomentEpochKeyRecord>(db, author, epoch))
                    keys.epochKeys.emplace(std::pair{author, epoch}, std::move(*key));
            }
        }
        return keys;
    });
}

void ChatStore::recordMomentKeyGrant(const UserID& ownerUserID, qint64 epochID, const UserID& recipientUserID)
{
    write([&](Connection& db) {
        db.execute("INSERT OR IGNORE INTO momentKeyGrant(ownerUserID, epochID, recipientUserID) VALUES(?,?,?)",
                   ownerUserID, epochID, recipientUserID);
    });
}

bool ChatStore::hasMomentKeyGrant(const UserID& ownerUserID, qint64 epochID, const UserID& recipientUserID) const
{
    return read([&](Connection& db) {
        return db
            .fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM momentKeyGrant"
                              " WHERE ownerUserID=? AND epochID=? AND recipientUserID=?)",
                              ownerUserID, epochID, recipientUserID)
            .value_or(false);
    });
}

} // namespace tessarin
