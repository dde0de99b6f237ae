// Contacts with their pinned identity keys, and their verified devices.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

#include <QScopeGuard>

namespace tessarin {

// Keeps one row per contact with the identity keys accepted for it, and the device list of each
// peer. A pin compares the offered key pair with the stored row inside one write, and its outcome
// tells the caller whether the contact was new, unchanged or changed. A changed pair clears the
// verification and sets identityChangedAt, which stays until markContactVerified or
// acknowledgeIdentityChange resets it. Pinning and replacing devices both advance
// m_peerKeysGeneration once their write is over.
ChatStore::PinOutcome ChatStore::pinContactIdentity(const UserID& userID, const QString& username,
                                                    const QByteArray& ikSigPub, const QByteArray& ikDhPub,
                                                    std::optional<qint64> dirVersion,
                                                    const std::optional<QByteArray>& dirHead, const QDateTime& at)
{
    const qint64 now = at.toMSecsSinceEpoch();
    // The guard fires as the function leaves, so the counter moves after the write has ended, even
    // when that write throws or the keys turn out unchanged.
    const auto written = qScopeGuard([this] { ++m_peerKeysGeneration; });
    return write([&](Connection& db) {
        std::optional<ContactRecord> stored = fetchRecordByKey<ContactRecord>(db, userID);
        if (!stored) {
            ContactRecord contact;
            contact.userID = userID;
            contact.username = username;
            contact.ikSigPub = ikSigPub;
            contact.ikDhPub = ikDhPub;
            contact.pinnedAt = now;
            contact.dirVersion = dirVersion;
            contact.dirHead = dirHead;
            insertRecord(db, contact);
            return PinOutcome::pinnedFirstTime();
        }
        ContactRecord contact = *stored;
        // Both keys must match; a difference in just one of them counts as a new identity.
        if (contact.ikSigPub == ikSigPub && contact.ikDhPub == ikDhPub) {
            // With the same keys, a new name or directory state is stored without touching
            // pinnedAt or the verification. If these are equal too, nothing is saved.
            if (contact.dirVersion != dirVersion || contact.dirHead != dirHead || contact.username != username) {
                contact.username = username;
                contact.dirVersion = dirVersion;
                contact.dirHead = dirHead;
                saveRecord(db, contact);
            }
            return PinOutcome::unchanged();
        }
        // Only the previous signing key is handed back, so when ikDhPub alone changed it equals
        // the new one.
        const QByteArray previous = contact.ikSigPub;
        contact.ikSigPub = ikSigPub;
        contact.ikDhPub = ikDhPub;
        contact.username = username;
        contact.pinnedAt = now;
        // The verification was given for the old keys and must not carry over to the new ones.
        contact.verified = false;
        contact.verifiedAt.reset();
        contact.dirVersion = dirVersion;
        contact.dirHead = dirHead;
        contact.identityChangedAt = now;
        saveRecord(db, contact);
        return PinOutcome::identityChanged(previous);
    });
}

bool ChatStore::markContactVerified(const UserID& userID, const QByteArray& ikSigPub, const QByteArray& ikDhPub,
                                    const QDateTime& at)
{
    // The key check is part of the update: a pin of new keys landing between the user's
    // comparison and this write leaves the contact unverified.
    return write([&](Connection& db) {
        db.execute("UPDATE contact SET verified = 1, verifiedAt = ?, identityChangedAt = NULL\nWHERE userID = ? AND "
                   "ikSigPub = ? AND ikDhPub = ?",
                   at.toMSecsSinceEpoch(), userID, ikSigPub, ikDhPub);
        return db.changes() > 0;
    });
}

void ChatStore::acknowledgeIdentityChange(const UserID& userID)
{
    // Leaves verified alone: dismissing the notice does not verify the new keys.
    write([&](Connection& db) { db.execute("UPDATE contact SET identityChangedAt = NULL WHERE userID = ?", userID); });
}

std::optional<ContactRecord> ChatStore::fetchContact(const UserID& userID) const
{
    return read([&](Connection& db) { return fetchRecordByKey<ContactRecord>(db, userID); });
}

std::vector<ContactRecord> ChatStore::fetchContacts() const
{
    return read([](Connection& db) { return fetchRecords<ContactRecord>(db, "ORDER BY username"); });
}

std::unique_ptr<ValueObservation<bool>> ChatStore::observeContactWrites() const
{
    // The constant true only signals a write to the table; the receiver has to fetch the rows
    // itself.
    return observe<bool>({"contact"}, [](Connection&) { return true; }, ObservationPace::newestOnly);
}

void ChatStore::replacePeerDevices(const UserID& userID, const std::vector<PeerDeviceRecord>& devices)
{
    write([&](Connection& db) {
        // The delete goes by the argument, the inserts by the userID in each record, so the caller
        // must pass devices of this user only. An empty list leaves the peer without devices.
        db.execute("DELETE FROM peerDevice WHERE userID = ?", userID);
        for (const PeerDeviceRecord& device : devices)
            insertRecord(db, device);
    });
    ++m_peerKeysGeneration;
}

std::vector<PeerDeviceRecord> ChatStore::fetchPeerDevices(const UserID& userID) const
{
    return read([&](Connection& db) {
        return fetchRecords<PeerDeviceRecord>(db, "userID = ? ORDER BY deviceID", userID);
    });
}

} // namespace tessarin
