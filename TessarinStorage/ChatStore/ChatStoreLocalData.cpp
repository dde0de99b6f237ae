// Store-wide operations on the local data: what it holds, what favorites keep, and the wipe.
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

#include <array>

namespace tessarin {

namespace {
// Children before the tables they refer to. The account row and the full-text tables are not
// listed: deleteAccount() empties the one, the content tables' triggers the others.
constexpr std::array<const char*, 29> contentTables{
    "messageReminder",
    "controlOutbox",       "attachmentViewSeen", "attachmentViewing",      "syncCursor",
    "syncItemState",       "favoriteBlobDeletion", "deviceName",           "profileAsset",
    "momentActivityEvent", "momentFeedPost",     "momentLike",             "momentComment",
    "momentAttachment",    "momentActivityMetadata", "momentFeedMetadata", "momentKeyGrant",
    "momentPost",          "momentEpochKey",     "outbox",                 "attachment",
    "message",             "contactPreference",  "groupMember",            "groupOp",
    "favorite",            "conversation",       "peerDevice",             "contact",
};

// Runs a query for its first column and gathers the texts into a set, so equal values collapse
// into one. The query itself has to filter out NULL.
QSet<QString> textSet(Connection& connection, std::string_view sql)
{
    QSet<QString> values;
    for (QString& value : connection.fetchAll(sql, [](const Statement& s) { return s.get<QString>(0); }))
        values.insert(std::move(value));
    return values;
}
} // namespace

// Tells whether a conversation, a contact or a favorite exists, stopping at the first table with a
// row. An account row or moments alone still give false.
bool ChatStore::hasLocalContent() const
{
    return read([](Connection& connection) {
        for (const char* sql : {"SELECT count(*) FROM conversation", "SELECT count(*) FROM contact",
                                "SELECT count(*) FROM favorite"}) {
            if (connection.fetchValue<qint64>(sql).value_or(0) > 0)
                return true;
        }
        return false;
    });
}

// Blob ids in the form QByteArray::toHex writes, lower case with two digits a byte: the bytes 0A
// FF become "0aff". Compare only with lower-case hex, since the set is case-sensitive.
QSet<QString> ChatStore::favoriteBlobHexIDs() const
{
    return read([](Connection& connection) {
        QSet<QString> hexIDs;
        const auto blobs = connection.fetchAll("SELECT blobID FROM favorite WHERE blobID IS NOT NULL",
                                               [](const Statement& s) { return s.get<QByteArray>(0); });
        for (const QByteArray& blob : blobs)
            hexIDs.insert(QString::fromLatin1(blob.toHex()));
        return hexIDs;
    });
}

// Joins two sources: the files favorites name themselves, and the local copies of attachments
// whose blob a favorite refers to. A favorite without a blob matches no attachment in the join,
// and UNION drops a path found both ways.
QSet<QString> ChatStore::favoriteFilePaths() const
{
    return read([](Connection& connection) {
        return textSet(connection, "SELECT localPath FROM favorite WHERE localPath IS NOT NULL\n"
                                   "UNION SELECT a.localPath FROM attachment a\n"
                                   "    JOIN favorite f ON f.blobID = a.blobID\n"
                                   "    WHERE a.localPath IS NOT NULL");
    });
}

void ChatStore::wipeAllContent()
{
    write([](Connection& connection) {
        // Table names cannot be bound as parameters, hence the concatenation from the constant
        // list. Activity events go before comments and likes, so the delete triggers on those two
        // find no event left to rewrite.
        for (const char* table : contentTables)
            connection.execute(std::string("DELETE FROM ") + table);
    });
    // Reached only when the write did not throw, so a failed wipe leaves the counter as it was.
    ++m_peerKeysGeneration;
}

// Removes the account row and leaves the content, the counterpart of wipeAllContent(). No table
// refers to account, so the two can run in either order.
void ChatStore::deleteAccount()
{
    write([](Connection& connection) { connection.execute("DELETE FROM account"); });
}

} // namespace tessarin
