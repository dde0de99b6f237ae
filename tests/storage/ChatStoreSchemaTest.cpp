// The file format: tables, indexes, full-text tables, triggers, constraints and cascades.
#include "tests/storage/StoreFixture.h"

#include "TessarinStorage/ChatStore/MomentPostSearchIndex.h"
#include "TessarinStorage/Database/Migrator.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <tuple>

namespace tessarin::test {
namespace {

using SchemaTest = StoreFixture;

// Lists the names of one kind of schema object. Names starting with sqlite_ belong to SQLite
// itself, such as the indexes it makes for primary keys, and are left out because no migration
// creates them by name.
QSet<QString> schemaNames(Connection& db, const char* type)
{
    QSet<QString> names;
    for (const QString& name :
         db.fetchAll("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'",
                     [](const Statement& s) { return s.get<QString>(0); }, QString::fromLatin1(type)))
        names.insert(name);
    return names;
}

// A query without a value gives -1, which no count can be, so it never passes for an expected 0.
qint64 count(Connection& db, const std::string& sql) { return db.fetchValue<qint64>(sql).value_or(-1); }

TEST_F(SchemaTest, FreshFileHoldsEveryTableIndexFullTextTableAndTrigger)
{
    auto db = rawConnection();
    QSet<QString> tables = schemaNames(*db, "table");
    // FTS5 keeps its index in shadow tables named after the full-text table.
    for (auto it = tables.begin(); it != tables.end();)
        it = QRegularExpression(QStringLiteral("(FTS|ShortText)_(data|idx|docsize|config)$")).match(*it).hasMatch()
            ? tables.erase(it)
            : std::next(it);
    // Compared as whole sets: a missing table fails, and so does an extra one. A migration that
    // adds a table has to add its name here. The pattern above is tied to the end of the name, so
    // messageFTS_data is dropped while messageShortTextFloor and momentPostFTSMark stay.
    const QStringList expectedTables = {
        "account", "contact", "peerDevice", "conversation", "message", "messageFTS", "outbox", "groupMember", "groupOp",
        "attachment", "favorite", "favoriteFTS", "momentEpochKey", "momentPost", "momentAttachment", "momentComment",
        "momentLike", "momentPostFTS", "contactPreference", "momentActivityMetadata", "momentActivityEvent",
        "momentFeedMetadata", "momentFeedPost", "attachmentViewing", "attachmentViewSeen", "controlOutbox",
        "syncItemState", "syncCursor", "deviceName", "profileAsset", "momentKeyGrant", "favoriteBlobDeletion",
        "schemaMigration", "messageShortText", "messageShortTextFloor", "momentPostFTSMark", "messageReminder"};
    EXPECT_EQ(tables, QSet<QString>(expectedTables.begin(), expectedTables.end()));

    const QStringList expectedIndexes = {
        "idx_peerDevice_user", "idx_conversation_activity", "idx_message_conv_time", "idx_outbox_created",
        "idx_attachment_state", "idx_attachment_msg", "idx_favorite_created", "idx_momentPost_time",
        "idx_momentActivity_post", "idx_momentActivity_unread", "idx_momentActivity_time", "idx_momentFeed_viewed",
        "index_syncItemState_on_dirty", "index_syncItemState_on_deferred", "idx_message_pending_outgoing",
        "idx_momentAttachment_post", "idx_momentComment_post", "idx_message_search"};
    EXPECT_EQ(schemaNames(*db, "index"), QSet<QString>(expectedIndexes.begin(), expectedIndexes.end()));

    // Only the names are compared here. What the triggers do is tested further down, by changing
    // rows through SQL.
    const QStringList expectedTriggers = {
        "__messageFTS_ai", "__messageFTS_ad", "__messageFTS_au", "__favoriteFTS_ai", "__favoriteFTS_ad",
        "__favoriteFTS_au", "__momentPostFTS_ai", "__momentPostFTS_ad", "__momentPostFTS_au",
        "momentActivity_comment_deleted", "momentActivity_like_deleted", "__messageShortText_ai",
        "__messageShortText_ad", "__messageShortText_au"};
    EXPECT_EQ(schemaNames(*db, "trigger"), QSet<QString>(expectedTriggers.begin(), expectedTriggers.end()));

    // Columns added by later migrations stand last, in order.
    const auto columns = [&](const char* table) {
        // cid is the position of the column in the table. SQLite appends added columns at the end,
        // so back() names the one added last.
        return db->fetchAll(std::string("SELECT name FROM pragma_table_info('") + table + "') ORDER BY cid",
                            [](const Statement& s) { return s.get<QString>(0); });
    };
    EXPECT_EQ(columns("attachment").back(), QStringLiteral("hasThumb"));
    EXPECT_EQ(columns("conversation").back(), QStringLiteral("clearedThroughEnvID"));
    EXPECT_EQ(columns("favorite").back(), QStringLiteral("pin"));
    EXPECT_EQ(columns("syncItemState").back(), QStringLiteral("deferred"));
}

TEST_F(SchemaTest, AFileOfAnOlderBuildReceivesOnlyTheMissingMigrations)
{
    // The store has to let go of the file before it is removed, or it would go on working with the
    // deleted one.
    store->close();
    QFile::remove(dbPath());
    {
        auto db = rawConnection();
        // Stops after the named migration, which leaves a file as a build of that time would have:
        // fifteen migrations applied and the later tables absent.
        ChatStore::migrator().migrate(*db, QStringLiteral("v15-attachment-thumbnail"));
        EXPECT_EQ(Migrator::appliedIdentifiers(*db).size(), 15);
        EXPECT_EQ(count(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'momentKeyGrant'"), 0);
    }
    // Opening the store runs the migrations that are still missing. The fifteen already recorded
    // must be passed over, as their tables exist.
    store->open(kStoreKey);
    store->close();
    store->open(kStoreKey); // nothing left to apply: a rerun would fail on existing tables
    auto db = rawConnection();
    // Compares the full list in order, so a skipped migration shows as well as one recorded out of
    // turn.
    EXPECT_EQ(Migrator::appliedIdentifiers(*db), ChatStore::migrator().identifiers());
    EXPECT_EQ(count(*db, "SELECT count(*) FROM sqlite_master WHERE name IN ('momentKeyGrant', 'favoriteBlobDeletion')"),
              2);
}

TEST_F(SchemaTest, FailingInterruptedSendsReadsOnlyPendingOutgoingRows)
{
    auto db = rawConnection();
    // Column 3 of EXPLAIN QUERY PLAN holds the readable description of each step. The statement is
    // only planned, not run, so the empty table does not matter.
    const std::vector<QString> rows = db->fetchAll(
        "EXPLAIN QUERY PLAN UPDATE message SET state = 3 WHERE outgoing = 1 AND state = 0\n"
        "AND NOT EXISTS (SELECT 1 FROM outbox WHERE outbox.msgID = message.msgID)",
        [](const Statement& s) { return s.get<QString>(3); });
    const QStringList plan(rows.begin(), rows.end());
    // Without this index the update would go through the whole message table, however few messages
    // are pending.
    EXPECT_TRUE(plan.join(u'\n').contains(QStringLiteral("idx_message_pending_outgoing"))) << plan.join(u'\n').toStdString();
}

TEST_F(SchemaTest, ShortTextSearchWalksTheNewestBodiesThroughItsIndexAndFullTextStartsFromItsOwn)
{
    auto db = rawConnection();
    // Joins the steps of a plan into one text, so a check can look for a name anywhere in it or at
    // its start.
    const auto plan = [&](const char* sql) {
        const std::vector<QString> rows = db->fetchAll(std::string("EXPLAIN QUERY PLAN ") + sql,
                                                       [](const Statement& s) { return s.get<QString>(3); });
        return QStringList(rows.begin(), rows.end()).join(u'\n');
    };
    // The newest messages are walked newest first, without reading rows that do not match and
    // without sorting the hits.
    const QString windowStart =
        plan("SELECT sentAt FROM message WHERE recalled = 0 ORDER BY sentAt DESC LIMIT 1 OFFSET 19999");
    // OFFSET counts from zero, so 19999 skips that many and returns the time of the 20,000th
    // newest message that is not recalled. That time is the lower bound of the kind of query
    // planned next.
    EXPECT_TRUE(windowStart.contains(QStringLiteral("idx_message_search"))) << windowStart.toStdString();
    const QString recent = plan("SELECT * FROM message\n"
                                "WHERE sentAt >= 5 AND body LIKE '%9%' ESCAPE '\\' AND recalled = 0\n"
                                "ORDER BY sentAt DESC\n"
                                "LIMIT 100");
    EXPECT_TRUE(recent.contains(QStringLiteral("idx_message_search"))) << recent.toStdString();
    // SQLite reports a separate sorting step as a temporary b-tree. Without one the rows come out
    // of the index in time order, and the query can stop as soon as the limit is reached.
    EXPECT_FALSE(recent.contains(QStringLiteral("TEMP B-TREE"))) << recent.toStdString();
    // A phrase has few hits: walking all messages by time and matching each would be far slower.
    const QString fullText = plan("SELECT message.*\n"
                                  "FROM message\n"
                                  "JOIN messageFTS ON messageFTS.rowid = message.rowid\n"
                                  "WHERE messageFTS MATCH 'abc'\n"
                                  "ORDER BY message.sentAt DESC\n"
                                  "LIMIT 100");
    // The first step of the plan is the outer loop. It has to be the full-text table, with the
    // messages then fetched by rowid for the hits alone.
    EXPECT_TRUE(fullText.startsWith(QStringLiteral("SCAN messageFTS"))) << fullText.toStdString();
}

TEST_F(SchemaTest, MessagesOfAnOlderFileAreFoundThroughTheSearchIndexAfterTheUpgrade)
{
    store->close();
    QFile::remove(dbPath());
    const QByteArray conv(16, '\xc1');
    {
        auto db = rawConnection();
        // Builds the file at an earlier stage and fills it by SQL, so the rows are there before
        // the later migrations run over them.
        ChatStore::migrator().migrate(*db, QStringLiteral("v22-moment-post-indexes"));
        db->execute("INSERT INTO conversation (convID, kind, lastActivityAt) VALUES (?, 0, 0)", conv);
        // The times 10, 30, 20 are out of order on purpose, so returning the rows as inserted
        // would fail. The fourth is recalled and has no body, the fifth does not contain the
        // character searched for.
        for (const auto& [id, sentAt, body, recalled] : std::vector<std::tuple<char, qint64, const char*, int>>{
                 {1, 10, "a9", 0}, {2, 30, "9b", 0}, {3, 20, "99", 0}, {4, 40, nullptr, 1}, {5, 5, "x", 0}})
            db->execute("INSERT INTO message (msgID, convID, senderUserID, senderDeviceID, sentAt, receivedAt, kind,"
                        " body, state, outgoing, recalled) VALUES (?, ?, ?, ?, ?, ?, 'text', ?, 2, 0, ?)",
                        QByteArray(16, id), conv, QByteArray(16, '\x01'), QByteArray(16, '\x02'), sentAt, sentAt,
                        body ? std::optional<QString>(QString::fromLatin1(body)) : std::nullopt, recalled);
    }
    // The upgrade happens here, with the rows already in the table: the index must cover them too,
    // not just messages stored from now on.
    store->open(kStoreKey);
    EXPECT_EQ(count(*rawConnection(), "SELECT count(*) FROM sqlite_master WHERE name = 'idx_message_search'"), 1);
    std::vector<std::optional<QString>> found;
    for (const MessageRecord& hit : store->searchMessages(QStringLiteral("9"), 100))
        found.push_back(hit.body);
    // By time 30, 20, 10, which is neither the insertion order nor its reverse.
    EXPECT_EQ(found, (std::vector<std::optional<QString>>{QStringLiteral("9b"), QStringLiteral("99"),
                                                          QStringLiteral("a9")}));
}

TEST_F(SchemaTest, PostsOfAnOlderFileKeepTheirFullTextEntriesAndAreFoundTheSameAfterTheUpgrade)
{
    store->close();
    QFile::remove(dbPath());
    // Reduces the hits to their ids in the order found, so each check covers both the matches and
    // their sorting.
    const auto search = [&](const char* query) {
        std::vector<PostID> ids;
        for (const MomentPostRecord& hit : store->searchMomentPosts(QString::fromUtf8(query), 100))
            ids.push_back(hit.postID);
        return ids;
    };
    const struct {
        char id;
        qint64 createdAt;
        const char* text;
    } older[] = {{1, 10, "周末一起去爬山吧"}, {2, 30, "same day text"}, {3, 20, "another day text"}, {4, 40, nullptr}};
    {
        auto db = rawConnection();
        // At this stage a post enters the full-text table as it is inserted, which the count of
        // index rows after the upgrade relies on.
        ChatStore::migrator().migrate(*db, QStringLiteral("v25-short-text-indexed-after-commits"));
        // Inserted in this order into an empty table, so the posts get the rowids 1 to 4. The one
        // without text is stored as NULL and still takes a row of its own.
        for (const auto& post : older)
            db->execute("INSERT INTO momentPost (postID, authorUserID, epochID, createdAt, text, sigVerified, fetchedAt)"
                        " VALUES (?, ?, 1, ?, ?, 1, 0)",
                        QByteArray(16, post.id), QByteArray(16, '\x01'), post.createdAt,
                        post.text ? std::optional<QString>(QString::fromUtf8(post.text)) : std::nullopt);
    }
    store->open(kStoreKey);
    const auto postID = [](char id) { return PostID::fromBytes(QByteArray(16, id)); };
    EXPECT_EQ(count(*rawConnection(), "SELECT count(*) FROM momentPost"), 4);
    // The posts the older build indexed stay indexed; the mark stands above them.
    EXPECT_EQ(count(*rawConnection(), "SELECT count(*) FROM momentPostFTS_docsize"), 4);
    // The mark is the highest rowid already in the index, here 4. Posts above it count as waiting.
    // A lower mark would treat indexed posts as waiting, a higher one would leave later posts out.
    EXPECT_EQ(count(*rawConnection(), "SELECT indexedThrough FROM momentPostFTSMark"), 4);
    // Both texts contain the phrase; post 2 was created at 30 and post 3 at 20, hence this order.
    EXPECT_EQ(search("day text"), (std::vector{postID(2), postID(3)}));
    // Three characters here and two in the next query, so a longer and a shorter text are both
    // tried against the old posts.
    EXPECT_EQ(search("一起去"), std::vector{postID(1)});
    EXPECT_EQ(search("爬山"), std::vector{postID(1)});

    // A post stored since waits beside them; an old one deleted leaves the index.
    store->saveMomentPost({PostID::fromBytes(QByteArray(16, 5)), UserID::random(), 1, 50,
                           QStringLiteral("newest day text"), std::nullopt, true, 0});
    store->removeMomentPost(postID(3));
    // Four less the removed one. The new post is not among them, because saving does not index it
    // right away.
    EXPECT_EQ(count(*rawConnection(), "SELECT count(*) FROM momentPostFTS_docsize"), 3);
    // The new post is found although the index does not hold it yet, so the search has to look at
    // the waiting posts besides the index and merge both by time.
    EXPECT_EQ(search("day text"), (std::vector{postID(5), postID(2)}));
    {
        auto db = rawConnection();
        // Indexing the waiting posts and moving the mark have to be committed together. If one
        // were kept without the other, a post could be indexed twice or not at all.
        db->execute("BEGIN IMMEDIATE");
        momentPostSearchIndex::indexWaitingPosts(*db);
        db->execute("COMMIT");
        // This FTS5 command compares the index with the rows it was built from and raises an error
        // when they disagree.
        EXPECT_NO_THROW(db->execute("INSERT INTO momentPostFTS(momentPostFTS) VALUES ('integrity-check')"));
    }
    // The same result as before indexing: the post has moved from the waiting ones to the index
    // and must not show up twice.
    EXPECT_EQ(search("day text"), (std::vector{postID(5), postID(2)}));
}

TEST_F(SchemaTest, ChecksRejectSecondSingletonRowsBadKeysAndUnknownActivityKinds)
{
    auto db = rawConnection();
    // The cases run in order and build on each other. The momentPost row has to go in before the
    // two events that refer to it. The refused rows differ from the accepted ones in little else
    // than the value under test: a key of 31 or 33 bytes against one of 32, the kind 'share'
    // against 'like', the row id 2 against 1.
    const struct {
        const char* insert;
        bool accepted;
    } cases[] = {
        {"INSERT INTO account VALUES (2, x'00', 'u', x'00', 's', 0)", false},
        {"INSERT INTO account VALUES (1, x'00', 'u', x'00', 's', 0)", true},
        {"INSERT INTO syncCursor (id) VALUES (2)", false},
        {"INSERT INTO momentActivityMetadata VALUES (2, 0)", false},
        {"INSERT INTO momentFeedMetadata VALUES (2, 0)", false},
        {"INSERT INTO momentFeedMetadata VALUES (1, 0)", true},
        {"INSERT INTO momentEpochKey VALUES (x'01', 1, zeroblob(31), 0, 0)", false},
        {"INSERT INTO momentEpochKey VALUES (x'01', 2, zeroblob(33), 0, 0)", false},
        {"INSERT INTO momentEpochKey VALUES (x'01', 3, zeroblob(32), 0, 0)", true},
        {"INSERT INTO momentPost (postID, authorUserID, epochID, createdAt, fetchedAt) VALUES (x'0a', x'01', 1, 0, 0)",
         true},
        {"INSERT INTO momentActivityEvent (id, postID, actorUserID, kind, createdAt) VALUES ('a', x'0a', x'01', 'share', 0)",
         false},
        {"INSERT INTO momentActivityEvent (id, postID, actorUserID, kind, createdAt) VALUES ('b', x'0a', x'01', 'like', 0)",
         true},
    };
    for (const auto& c : cases) {
        bool accepted = true;
        try {
            db->execute(c.insert);
        } catch (const DatabaseError& error) {
            accepted = false;
            // Checks the kind of error as well. A typing mistake in the SQL, such as a wrong
            // number of values, would also throw and would otherwise pass for a working
            // constraint.
            EXPECT_EQ(error.code(), SQLITE_CONSTRAINT) << c.insert;
        }
        EXPECT_EQ(accepted, c.accepted) << c.insert;
    }
    // The preference row refers to a contact, so the contact has to exist first.
    db->execute("INSERT INTO contact (userID, username, ikSigPub, ikDhPub, pinnedAt) VALUES (x'01', 'u', x'', x'', 0)");
    db->execute("INSERT INTO contactPreference (userID) VALUES (x'01')");
    // Only userID was given, so this is the default of the column: an empty JSON list and not
    // NULL.
    EXPECT_EQ(db->fetchValue<QString>("SELECT tags FROM contactPreference"), QStringLiteral("[]"));
}

TEST_F(SchemaTest, FullTextIndexFollowsInsertUpdateNullAndDelete)
{
    const ConversationRecord conv = conversation();
    MessageRecord msg = message(conv.convID, 1, QStringLiteral("alpha bravo"));
    auto db = rawConnection();
    const auto hits = [&](const char* phrase) {
        // The inner double quotes make the text an FTS5 phrase, so it is not read as query syntax.
        return count(*db, std::string("SELECT count(*) FROM messageFTS WHERE messageFTS MATCH '\"") + phrase + "\"'");
    };
    store->storeMessage(msg, false, std::nullopt);
    EXPECT_EQ(hits("bravo"), 1);
    // The changes go directly to the table, past the store. Nothing but the triggers can keep the
    // index in step, so a missing one shows here.
    db->execute("UPDATE message SET body = 'charlie delta' WHERE msgID = ?", msg.msgID);
    EXPECT_EQ(hits("bravo"), 0);
    EXPECT_EQ(hits("delta"), 1);
    // A NULL body must take the old words out just as a new text does.
    db->execute("UPDATE message SET body = NULL WHERE msgID = ?", msg.msgID);
    EXPECT_EQ(hits("delta"), 0);
    db->execute("UPDATE message SET body = 'echo foxtrot' WHERE msgID = ?", msg.msgID);
    db->execute("DELETE FROM message WHERE msgID = ?", msg.msgID);
    EXPECT_EQ(hits("foxtrot"), 0);
    // A deletion with the wrong old text can leave stray entries that the searches above would not
    // notice. The command finds them and throws, which fails the test.
    db->execute("INSERT INTO messageFTS(messageFTS) VALUES ('integrity-check')");
}

TEST_F(SchemaTest, DeletingAConversationCascadesToMessagesAttachmentsAndMembersOnly)
{
    const ConversationRecord conv = conversation(ConversationKind::group);
    const MessageRecord msg = message(conv.convID, 1, QStringLiteral("cascade me"));
    store->storeMessage(msg, false, std::nullopt);
    // The attachment belongs to the message and the member to the conversation, so the cascade is
    // tested one step down as well as directly.
    store->saveAttachment(attachment(msg));
    store->replaceGroupMembers(conv.convID, {GroupMemberRecord{conv.convID, UserID::random(), 1, std::nullopt, true}});
    store->saveGroupOp(GroupOpRecord{conv.convID, 1, "op", 5});
    store->saveOutbox(OutboxRecord{msg.msgID, conv.convID, "env", 0, 1, std::nullopt, std::nullopt});

    auto db = rawConnection();
    // SQLite applies this setting to one connection at a time. Without it the delete would leave
    // the dependent rows in place.
    db->execute("PRAGMA foreign_keys = ON");
    db->execute("DELETE FROM conversation WHERE convID = ?", conv.convID);
    for (const char* table : {"message", "attachment", "groupMember"})
        EXPECT_EQ(count(*db, std::string("SELECT count(*) FROM ") + table), 0) << table;
    // Rows removed by a cascade fire the delete triggers too, so the full-text entry has to be
    // gone along with the message.
    EXPECT_EQ(count(*db, "SELECT count(*) FROM messageFTS WHERE messageFTS MATCH 'cascade'"), 0);
    // Group operations and outbox rows have no cascade from the conversation. Whoever deletes one
    // has to remove them separately if they should go.
    EXPECT_EQ(count(*db, "SELECT count(*) FROM groupOp"), 1);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM outbox"), 1);
}

TEST_F(SchemaTest, DeletingAContactCascadesToDevicesPreferencesAndGrantsButNotProfileAssets)
{
    const UserID user = UserID::random();
    // Creates the contact row that the devices, preferences and grants below refer to.
    store->pinContactIdentity(user, QStringLiteral("bob"), "sig", "dh", std::nullopt, std::nullopt,
                              QDateTime::currentDateTimeUtc());
    store->replacePeerDevices(user, {PeerDeviceRecord{DeviceID::random(), user, "cert", 2, {}, {}, {}, 1}});
    auto db = rawConnection();
    db->execute("PRAGMA foreign_keys = ON");
    db->execute("INSERT INTO contactPreference (userID) VALUES (?)", user);
    db->execute("INSERT INTO momentKeyGrant VALUES (x'01', 1, ?)", user);
    // Names the same user but does not depend on the contact, so it has to outlast the delete
    // below.
    db->execute("INSERT INTO profileAsset (userID, kind) VALUES (?, 'avatar')", user);
    db->execute("DELETE FROM contact WHERE userID = ?", user);
    for (const char* table : {"peerDevice", "contactPreference", "momentKeyGrant"})
        EXPECT_EQ(count(*db, std::string("SELECT count(*) FROM ") + table), 0) << table;
    EXPECT_EQ(count(*db, "SELECT count(*) FROM profileAsset"), 1);
}

TEST_F(SchemaTest, WithdrawnCommentKeepsASilentEventWhileADeletedPostTakesItAlong)
{
    auto db = rawConnection();
    db->execute("PRAGMA foreign_keys = ON");
    db->execute("INSERT INTO momentPost (postID, authorUserID, epochID, createdAt, fetchedAt) VALUES (x'0a', x'01', 1, 0, 0)");
    db->execute("INSERT INTO momentComment (commentID, postID, commenterUserID, createdAt, text)"
                " VALUES (x'0c', x'0a', x'02', 5, 'nice')");
    // The event takes its id from the comment, here '0c' in lower-case hex. The like further down
    // has no id of its own; its event joins post 0a, user 03 and time 7 in one text. Both events
    // start unread and notifiable, so the later check cannot pass by itself.
    db->execute("INSERT INTO momentActivityEvent (id, postID, actorUserID, kind, commentID, text, createdAt, isRead,"
                " isNotifiable) VALUES (lower(hex(x'0c')), x'0a', x'02', 'comment', x'0c', 'nice', 5, 0, 1)");
    db->execute("INSERT INTO momentLike VALUES (x'0a', x'03', 7)");
    db->execute("INSERT INTO momentActivityEvent (id, postID, actorUserID, kind, createdAt, isRead, isNotifiable)"
                " VALUES ('like:0a:03:7', x'0a', x'03', 'like', 7, 0, 1)");

    // Deleting the comment or the like does not delete its event. The triggers mark it read, stop
    // it from notifying and clear the text, so the withdrawn words are not kept.
    db->execute("DELETE FROM momentComment");
    db->execute("DELETE FROM momentLike");
    EXPECT_EQ(count(*db, "SELECT count(*) FROM momentActivityEvent WHERE isNotifiable = 0 AND isRead = 1 AND text IS NULL"),
              2);
    // Without its post an event has nothing left to point to, so here the cascade removes both for
    // good.
    db->execute("DELETE FROM momentPost");
    EXPECT_EQ(count(*db, "SELECT count(*) FROM momentActivityEvent"), 0);
}

TEST_F(SchemaTest, ControlHistoryRepairMovesQueuedControlMessagesAndRecomputesPreviews)
{
    store->close();
    QFile::remove(dbPath());
    const QByteArray conv(16, '\xc1');
    {
        auto db = rawConnection();
        // Stops at a stage where control messages were still stored among the ordinary ones, so
        // that opening the store has to sort them out.
        ChatStore::migrator().migrate(*db, QStringLiteral("v9-attachment-view-sync"));
        db->execute("INSERT INTO conversation (convID, kind, lastActivityAt, lastPreview) VALUES (?, 0, 0, 'stale')",
                    conv);
        // Writes an outgoing message in state 0. The kind is the part that matters: it decides
        // whether the migration treats the row as a control message.
        const auto insertMessage = [&](char id, qint64 sentAt, const char* kind, const char* body) {
            db->execute("INSERT INTO message (msgID, convID, senderUserID, senderDeviceID, sentAt, receivedAt, kind,"
                        " body, state, outgoing) VALUES (?, ?, x'01', x'02', ?, ?, ?, ?, 0, 1)",
                        QByteArray(16, id), conv, sentAt, sentAt, QString::fromLatin1(kind),
                        body ? std::optional<QString>(QString::fromLatin1(body)) : std::nullopt);
        };
        insertMessage('\x01', 10, "image", nullptr);
        // The control message is the newer of the two, so the preview can be right only if it is
        // worked out after this row has gone.
        insertMessage('\x02', 20, "receipt", nullptr);
        // The attempts, times and error are filled in, so that losing any of them in the move
        // would be noticed.
        db->execute("INSERT INTO outbox VALUES (?, ?, x'aa', 2, 20, 21, 'offline')", QByteArray(16, '\x02'), conv);
        db->execute("INSERT INTO outbox VALUES (?, ?, x'bb', 0, 30, NULL, NULL)", QByteArray(16, '\x09'), conv);
    }
    store->open(kStoreKey);
    auto db = rawConnection();
    // Both tables have the same columns in the same order, so one reader serves them both.
    const auto outboxRows = [&](const char* table) {
        return db->fetchAll(std::string("SELECT * FROM ") + table + " ORDER BY createdAt", &readRecord<OutboxRecord>);
    };
    const std::vector<OutboxRecord> moved = outboxRows("controlOutbox");
    ASSERT_EQ(moved.size(), 1u);
    // The row arrives complete: two attempts, the times 20 and 21 and the last error are kept, so
    // sending goes on where it stopped.
    EXPECT_EQ(moved[0], (OutboxRecord{MessageID::fromBytes(QByteArray(16, '\x02')), ConversationID::fromBytes(conv),
                                      QByteArray("\xaa"), 2, 20, 21, QStringLiteral("offline")}));
    const std::vector<OutboxRecord> kept = outboxRows("outbox");
    ASSERT_EQ(kept.size(), 1u); // its message row is missing, so it is no control message
    EXPECT_EQ(kept[0].msgID, MessageID::fromBytes(QByteArray(16, '\x09')));
    // Of the two messages the receipt is gone and the image remains.
    EXPECT_EQ(count(*db, "SELECT count(*) FROM message"), 1);
    // The preview 'stale' was replaced by the label for an image, since the image is now the
    // newest message and has no text to show.
    EXPECT_EQ(store->fetchConversation(ConversationID::fromBytes(conv))->lastPreview, QStringLiteral("[图片]"));
}

} // namespace
} // namespace tessarin::test
