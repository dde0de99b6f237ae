// Moments epoch keys of every author, and the record of which own keys went to which friend.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tessarin {

// Stores and looks up epoch keys by owner and epoch, and notes which recipient was granted which
// epoch. The three ways of writing a key differ in what happens when the pair is already held:
// this one updates the row, insertMomentEpochKey fails, and insertMomentEpochKeyIfAbsent leaves it
// as it is. For a whole page of posts, fetchMomentPageKeys collects contacts and keys together and
// stamps them with a generation built from the write counts of both tables, which
// momentKeysGeneration gives on its own for comparison.
void ChatStore::saveMomentEpochKey(const MomentEpochKeyRecord& key)
{
    write([&key](Connection& db) { saveRecord(db, key); });
}

// A plain INSERT, so a clash with a held key surfaces as an error instead of silently replacing
// key material.
void ChatStore::insertMomentEpochKey(const MomentEpochKeyRecord& key)
{
    write([&key](Connection& db) {
        db.execute("INSERT INTO momentEpochKey(ownerUserID, epochID, mek, validFrom, receivedAt) VALUES (?, ?, ?, ?, ?)",
                   key.ownerUserID, key.epochID, key.mek, key.validFrom, key.receivedAt);
    });
}

// The caller is not told whether the key was added or ignored.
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

// Current means the highest epochID; validFrom and receivedAt play no part, so an older epoch
// received late does not become current.
std::optional<MomentEpochKeyRecord> ChatStore::fetchCurrentMomentEpochKey(const UserID& ownerUserID) const
{
    return read([&](Connection& db) -> std::optional<MomentEpochKeyRecord> {
        auto keys = fetchRecords<MomentEpochKeyRecord>(db, "ownerUserID = ? ORDER BY epochID DESC LIMIT 1", ownerUserID);
        if (keys.empty())
            return std::nullopt;
        return std::move(keys.front());
    });
}

namespace {

// Keys read by one statement; a page the server made long takes several.
constexpr std::size_t keysPerStatement = 100;

// Calls `read(first, last)` for consecutive runs of at most keysPerStatement of `keys`.
template <typename Key, typename Read>
void inRuns(const std::vector<Key>& keys, Read read)
{
    // 250 keys are read as runs of 100, 100 and 50. For an empty list `read` is not called, so no
    // statement with an empty list is built.
    for (auto first = keys.begin(); first != keys.end();) {
        // Measures what is left before stepping, because an iterator moved past end() is undefined
        // behaviour.
        const auto last = std::size_t(keys.end() - first) > keysPerStatement ? first + keysPerStatement : keys.end();
        read(first, last);
        first = last;
    }
}

// Covers exactly the two tables fetchMomentPageKeys reads; a further table read there has to be
// counted here as well.
MomentKeysGeneration keysGeneration(const DatabasePool& pool, quint64 opening)
{
    return {opening, pool.writesTo("contact") + pool.writesTo("momentEpochKey")};
}

} // namespace

// Pool and opening come from one call, so the counts and the opening number belong together.
MomentKeysGeneration ChatStore::momentKeysGeneration() const
{
    const auto [pool, opening] = withPoolAndOpening();
    return keysGeneration(*pool, opening);
}

// Authors without a contact and epochs without a key are simply absent from the result, so callers
// must expect gaps.
MomentPageKeys ChatStore::fetchMomentPageKeys(const std::vector<std::pair<UserID, qint64>>& authorEpochs) const
{
    // The generation in this result is a default value, not a reading of the counts.
    if (authorEpochs.empty())
        return {};
    std::vector<UserID> authors;
    for (const auto& [author, epoch] : authorEpochs)
        authors.push_back(author);
    // std::unique removes only neighbouring duplicates, hence the sort. From (A,1), (B,1), (A,2),
    // (A,1) come the authors A, B and the epochs (A,1), (A,2), (B,1).
    std::sort(authors.begin(), authors.end());
    authors.erase(std::unique(authors.begin(), authors.end()), authors.end());
    const std::set<std::pair<UserID, qint64>> distinct(authorEpochs.begin(), authorEpochs.end());
    const std::vector<std::pair<UserID, qint64>> epochs(distinct.begin(), distinct.end());
    // Read right after the previous page's commit: the writer still holds these pages. A
    // statement reads the contacts or epoch keys of many authors rather than of one.
    const auto [pool, opening] = withPoolAndOpening();
    // pool and opening are structured bindings, which a C++17 lambda cannot capture by a plain
    // [&]; the named captures get round that.
    return pool->readOnWriter([&, &pool = pool, opening = opening](Connection& db) {
        MomentPageKeys keys;
        // On the writer no write comes between this count and the reads below.
        keys.generation = keysGeneration(*pool, opening);
        inRuns(authors, [&](auto first, auto last) {
            Statement contacts = db.prepare(detail::recordSql<ContactRecord>().selectAll + " WHERE userID IN ("
                                            + detail::repeatedList(std::size_t(last - first), "?") + ")");
            int index = 0;
            for (auto author = first; author != last; ++author)
                contacts.bind(++index, *author);
            while (contacts.step()) {
                ContactRecord contact = readRecord<ContactRecord>(contacts);
                // Copied out first so that the map key does not depend on a contact that is being
                // moved from.
                const UserID author = contact.userID;
                keys.contacts.emplace(author, std::move(contact));
            }
        });
        inRuns(epochs, [&](auto first, auto last) {
            // Joined rather than "(ownerUserID, epochID) IN (VALUES …)", which scans every key.
            Statement epochKeys = db.prepare("SELECT momentEpochKey.* FROM (VALUES "
                                             + detail::repeatedList(std::size_t(last - first), "(?, ?)")
                                             + ") AS wanted JOIN momentEpochKey ON ownerUserID = wanted.column1"
                                               " AND epochID = wanted.column2");
            // Each pair takes two parameters, owner then epoch, so a full run of 100 pairs binds
            // 200.
            int index = 0;
            for (auto epoch = first; epoch != last; ++epoch) {
                epochKeys.bind(++index, epoch->first);
                epochKeys.bind(++index, epoch->second);
            }
            while (epochKeys.step()) {
                MomentEpochKeyRecord key = readRecord<MomentEpochKeyRecord>(epochKeys);
                std::pair<UserID, qint64> epoch{key.ownerUserID, key.epochID};
                keys.epochKeys.emplace(std::move(epoch), std::move(key));
            }
        });
        return keys;
    });
}

// Recording the same grant twice changes nothing. Grants are held per epoch, so one for epoch 3
// says nothing about epoch 4.
void ChatStore::recordMomentKeyGrant(const UserID& ownerUserID, qint64 epochID, const UserID& recipientUserID)
{
    write([&](Connection& db) {
        db.execute("INSERT OR IGNORE INTO momentKeyGrant(ownerUserID, epochID, recipientUserID) VALUES(?,?,?)",
                   ownerUserID, epochID, recipientUserID);
    });
}

// EXISTS yields a row either way; an absent grant comes back as 0, not as an empty result.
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
