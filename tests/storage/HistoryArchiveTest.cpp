// The chat-history archive end to end: export from one store, import into another, and what the
// import skips, merges or refuses.
#include "tests/storage/FamilyHelpers.h"

#include "TessarinStorage/Archive/ArchiveHeader.h"
#include "TessarinStorage/Archive/HistoryArchive.h"
#include "TessarinStorage/Archive/RawDeflate.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace tessarin::test {
namespace {

class HistoryArchiveTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        target = std::make_unique<ChatStore>(folder.filePath(QStringLiteral("target.db")));
        target->open(kStoreKey);
        archive = folder.filePath(QStringLiteral("history.archive"));
    }

    // A source store with one row or more in each of the nine tables; one message is a year old.
    void populate()
    {
        contact = storeContact(*store, QStringLiteral("bob"));
        group = conversation(ConversationKind::group, 5000);
        const qint64 now = QDateTime::currentSecsSinceEpoch() * 1000;
        oldMessage = message(group.convID, now - 400LL * 86'400'000, QStringLiteral("old"));
        newMessage = message(group.convID, now - 1000, QStringLiteral("new\nline"));
        newMessage.envID = std::numeric_limits<qint64>::max();
        store->storeMessage(oldMessage, false, std::nullopt);
        store->storeMessage(newMessage, false, std::nullopt);
        AttachmentRecord ready = attachment(newMessage);
        ready.localPath = QStringLiteral("/vault/ready");
        ready.thumbPath = QStringLiteral("/vault/thumb");
        ready.hasThumb = true;
        ready.state = AttachmentState::ready;
        store->saveAttachment(ready);
        store->saveAttachment(attachment(oldMessage));
        store->saveGroupOp(GroupOpRecord{group.convID, 1, QByteArray(150, 'o'), 7});
        store->replaceGroupMembers(group.convID, {GroupMemberRecord{group.convID, contact, 1, std::nullopt, true}});
        store->saveOwnProfileAsset(ProfileAssetRecord{contact, ProfileAssetRecord::Kind::cover, BlobID::random(),
                                                      QByteArray("{}"), 10, QStringLiteral("/covers/c"), {}, 10});
        store->saveOwnProfileAsset(ProfileAssetRecord{contact, ProfileAssetRecord::Kind::cover, BlobID::random(),
                                                      QByteArray("{}"), 11, QStringLiteral("/covers/d"), {}, 11});
        auto db = rawConnection();
        db->execute("INSERT INTO momentEpochKey(ownerUserID, epochID, mek, validFrom, receivedAt) VALUES(?, 1, ?, 1, 1)",
                    contact, QByteArray(32, 'k'));
        db->execute("INSERT INTO favorite(favID, kind, title, localPath, pin, createdAt, updatedAt)"
                    " VALUES(?, 'text', 'kept', '/fav/file', x'7b7d', 1, 2)",
                    SyncItemID::random());
    }

    static QList<QJsonObject> bodyLines(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QByteArray body = RawDeflate::decompress(bytes.mid(bytes.indexOf('\n') + 1), HistoryArchive::maximumBodySize);
        EXPECT_TRUE(body.isEmpty() || body.endsWith('\n'));
        QList<QJsonObject> lines;
        for (const QByteArray& line : body.split('\n')) {
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }

    void writeArchive(const QList<QByteArray>& lines)
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ArchiveHeader::encode(HistoryStats{}, 0));
        file.write(RawDeflate::compress(lines.join('\n') + '\n'));
    }

    qint64 rows(ChatStore& s, const char* table)
    {
        auto db = Connection::open(s.path());
        DatabaseKey::fromHex(kStoreKey)->apply(*db);
        return db->fetchValue<qint64>(std::string("SELECT count(*) FROM ") + table).value_or(-1);
    }

    std::unique_ptr<ChatStore> target;
    QString archive;
    UserID contact;
    ConversationRecord group;
    MessageRecord oldMessage;
    MessageRecord newMessage;
};

TEST_F(HistoryArchiveTest, RoundTripsEveryTableWithoutLocalPaths)
{
    populate();
    std::vector<qint64> progress;
    const HistoryStats exported =
        HistoryArchive::exportHistory(*store, HistoryScope{std::nullopt, true}, archive,
                                      [&](qint64 n) { progress.push_back(n); });
    EXPECT_EQ(exported, (HistoryStats{2, 1, 1, 1, 2, 1, 0}));
    EXPECT_EQ(progress.size(), 11u); // groupMember, momentEpochKey and profileAsset lines count here too
    EXPECT_EQ(progress.back(), 11);
    EXPECT_EQ(HistoryArchive::readHeaderCounts(archive), exported);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    QStringList tags;
    for (const QJsonObject& line : bodyLines(archive)) {
        tags.append(line.value(QLatin1String("t")).toString());
        EXPECT_FALSE(line.contains(QLatin1String("localPath")));
        EXPECT_FALSE(line.contains(QLatin1String("thumbPath")));
        EXPECT_FALSE(line.contains(QLatin1String("retiredBlobID")));
        if (tags.back() == QLatin1String("attachment")) {
            EXPECT_EQ(line.value(QLatin1String("state")).toInteger(), 0);
        }
    }
    EXPECT_EQ(tags, (QStringList{"contact", "conversation", "message", "message", "groupOp", "groupMember",
                                 "momentEpochKey", "profileAsset", "attachment", "attachment", "favorite"}));

    EXPECT_EQ(HistoryArchive::importHistory(archive, *target), exported);
    EXPECT_EQ(target->fetchMessage(newMessage.msgID), newMessage);
    EXPECT_EQ(target->fetchConversation(group.convID), store->fetchConversation(group.convID));
    EXPECT_EQ(target->fetchGroupOps(group.convID), store->fetchGroupOps(group.convID));
    const auto attachments = target->fetchMessageAttachments(newMessage.msgID);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].localPath, std::nullopt);
    EXPECT_EQ(attachments[0].state, AttachmentState::pending);
    EXPECT_TRUE(attachments[0].hasThumb);
    const auto cover = target->fetchProfileAsset(contact, ProfileAssetRecord::Kind::cover);
    EXPECT_EQ(cover->localPath, std::nullopt);
    EXPECT_EQ(cover->retiredBlobID, std::nullopt);
    EXPECT_EQ(rows(*target, "momentEpochKey"), 1);
    EXPECT_EQ(rows(*target, "favorite WHERE localPath IS NULL AND pin = x'7b7d'"), 1);

    // A second import finds everything there.
    EXPECT_EQ(HistoryArchive::importHistory(archive, *target), HistoryStats{});
}

TEST_F(HistoryArchiveTest, ScopeLimitsMessagesAndFavoritesOnly)
{
    populate();
    const HistoryStats stats = HistoryArchive::exportHistory(*store, HistoryScope{0, false}, archive);
    EXPECT_EQ(stats, (HistoryStats{0, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(HistoryArchive::exportHistory(*store, HistoryScope{30, false}, archive),
              (HistoryStats{1, 1, 1, 1, 1, 0, 0}));

    // The export time is in milliseconds, not whole seconds.
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    HistoryArchive::exportHistory(*store, HistoryScope{30, false}, archive);
    const qint64 endedAt = QDateTime::currentMSecsSinceEpoch();
    QFile written(archive);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const qint64 exportedAt =
        QJsonDocument::fromJson(written.readLine()).object().value(QStringLiteral("exportedAt")).toInteger();
    EXPECT_GE(exportedAt, startedAt);
    EXPECT_LE(exportedAt, endedAt);

    // A refused or cancelled export leaves the earlier file as it was.
    QFile::remove(archive);
    EXPECT_THROW(HistoryArchive::exportHistory(*store, HistoryScope{-1, true}, archive), HistoryArchive::ArchiveError);
    EXPECT_FALSE(QFile::exists(archive));
    HistoryArchive::exportHistory(*store, HistoryScope{}, archive);
    const HistoryStats before = HistoryArchive::readHeaderCounts(archive);
    std::stop_source stop;
    EXPECT_THROW(HistoryArchive::exportHistory(*store, HistoryScope{std::nullopt, true}, archive,
                                               [&](qint64 n) {
                                                   if (n == 3)
                                                       stop.request_stop();
                                               },
                                               stop.get_token()),
                 OperationCancelled);
    EXPECT_EQ(HistoryArchive::readHeaderCounts(archive), before);
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral(".history.archive*")}, QDir::Hidden | QDir::Files),
              QStringList());
}

// A relogin imports into the history this device kept: the list's preview and order follow a
// newest message that came only with the archive, and stay when the kept one is newer.
TEST_F(HistoryArchiveTest, AKeptConversationShowsItsNewestMessageAfterTheImport)
{
    struct Case {
        const char* name;
        qint64 keptAt;
        const char* preview;
    };
    for (const Case& c : {Case{"archive newer", 1000, "P-20000"}, Case{"kept newer", 9000, "本机最新"}}) {
        SCOPED_TRACE(c.name);
        const ConversationRecord chat = conversation(ConversationKind::direct, 100);
        store->storeMessage(message(chat.convID, 500, QStringLiteral("P-06072")), false, QStringLiteral("P-06072"));
        store->storeMessage(message(chat.convID, 8000, QStringLiteral("P-20000")), false, QStringLiteral("P-20000"));
        target->ensureConversation(chat.convID, ConversationKind::direct, chat.peerUserID, 100);
        target->storeMessage(message(chat.convID, c.keptAt, QStringLiteral("本机最新")), false, QStringLiteral("本机最新"));
        HistoryArchive::exportHistory(*store, HistoryScope{std::nullopt, false}, archive);
        HistoryArchive::importHistory(archive, *target);
        const std::optional<ConversationRecord> kept = target->fetchConversation(chat.convID);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->lastPreview, QString::fromUtf8(c.preview));
        EXPECT_EQ(kept->lastActivityAt, std::max<qint64>(8000, c.keptAt));
    }
}

TEST_F(HistoryArchiveTest, SkipsLinesItCannotUseAndGoesOn)
{
    const UserID user = UserID::random();
    const QByteArray contactLine = R"({"t":"contact","userID":")" + user.toByteArray().toBase64()
                                 + R"(","username":"z","ikSigPub":"AA==","ikDhPub":"AA==","pinnedAt":1,"verified":false,"note":"hi"})";
    const QByteArray orphanMessage = R"({"t":"message","msgID":"AAECAwQFBgcICQoLDA0ODw==","convID":"AAECAwQFBgcICQoLDA0ODw==",)"
                                     R"("senderUserID":"AAECAwQFBgcICQoLDA0ODw==","senderDeviceID":"AAECAwQFBgcICQoLDA0ODw==",)"
                                     R"("sentAt":1,"receivedAt":1,"kind":"text","state":2,"recalled":false,"outgoing":false,"verified":true})";
    writeArchive({R"({"t":"peerDevice","deviceID":"AA=="})", "not json", "", contactLine, orphanMessage});
    std::vector<qint64> progress;
    const HistoryStats stats =
        HistoryArchive::importHistory(archive, *target, [&](qint64 n) { progress.push_back(n); });
    EXPECT_EQ(stats, (HistoryStats{0, 0, 1, 0, 0, 0, 4}));
    EXPECT_EQ(progress, (std::vector<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(target->fetchContact(user)->note, QStringLiteral("hi"));
}

// Rows go in many to a statement; what lands is what was exported, found by searches, with a
// repeated line and a line that breaks a constraint among them skipped as lines alone would be.
TEST_F(HistoryArchiveTest, ManyMessagesLandAsTheyWereExported)
{
    const ConversationRecord chat = conversation(ConversationKind::group, 100);
    for (int n = 0; n < 150; ++n)
        store->storeMessage(message(chat.convID, 1000 + n, QStringLiteral("消息 W%1 天气").arg(n, 3, 10, QLatin1Char('0'))),
                            false, std::nullopt);
    HistoryArchive::exportHistory(*store, HistoryScope{}, archive);
    QList<QByteArray> lines;
    qsizetype firstMessage = -1;
    for (const QJsonObject& line : bodyLines(archive)) {
        if (firstMessage < 0 && line.value(QLatin1String("t")) == QLatin1String("message"))
            firstMessage = lines.size();
        lines.append(QJsonDocument(line).toJson(QJsonDocument::Compact));
    }
    ASSERT_GE(firstMessage, 0);
    QJsonObject orphan = QJsonDocument::fromJson(lines[firstMessage]).object();
    orphan[QStringLiteral("msgID")] = QString::fromLatin1(MessageID::random().toByteArray().toBase64());
    orphan[QStringLiteral("convID")] = QString::fromLatin1(ConversationID::random().toByteArray().toBase64());
    lines.insert(firstMessage + 100, lines[firstMessage + 70]);
    lines.insert(firstMessage + 40, QJsonDocument(orphan).toJson(QJsonDocument::Compact));
    writeArchive(lines);

    const HistoryStats stats = HistoryArchive::importHistory(archive, *target);
    EXPECT_EQ(stats.messages, 150);
    EXPECT_EQ(stats.conversations, 1);
    EXPECT_EQ(stats.skippedLines, 1);
    const auto all = [](const ChatStore& s, const ConversationID& convID) {
        return s.fetchMessagesBefore(convID, std::nullopt, 1000);
    };
    EXPECT_EQ(all(*target, chat.convID), all(*store, chat.convID));
    ASSERT_EQ(target->searchMessages(QStringLiteral("W149"), 10).size(), 1u);
    EXPECT_EQ(target->searchMessages(QStringLiteral("天气"), 1000).size(), 150u);
    EXPECT_EQ(target->fetchConversation(chat.convID)->lastPreview, store->fetchConversation(chat.convID)->lastPreview);
}

TEST_F(HistoryArchiveTest, NewerProfileAssetLineReplacesTheImageButNotTheRetiredBlob)
{
    const UserID user = UserID::random();
    const BlobID storedBlob = BlobID::random();
    const BlobID retired = BlobID::random();
    const BlobID incoming = BlobID::random();
    const ProfileAssetRecord local{user, ProfileAssetRecord::Kind::avatar, storedBlob, QByteArray("old"), 100,
                                   QStringLiteral("/avatars/a"), retired, 100};
    auto line = [&](qint64 changedAt) {
        return R"({"t":"profileAsset","userID":")" + user.toByteArray().toBase64() + R"(","kind":"avatar","blobID":")"
             + incoming.toByteArray().toBase64() + R"(","descriptor":"bmV3","changedAt":)" + QByteArray::number(changedAt)
             + R"(,"updatedAt":300,"localPath":"/evil","retiredBlobID":")" + incoming.toByteArray().toBase64() + "\"}";
    };
    for (qint64 changedAt : {50, 100}) {
        target->saveOwnProfileAsset(local);
        writeArchive({line(changedAt)});
        HistoryArchive::importHistory(archive, *target);
        EXPECT_EQ(target->fetchProfileAsset(user, ProfileAssetRecord::Kind::avatar)->blobID, storedBlob) << changedAt;
    }
    writeArchive({line(200)});
    EXPECT_EQ(HistoryArchive::importHistory(archive, *target), HistoryStats{});
    const auto merged = target->fetchProfileAsset(user, ProfileAssetRecord::Kind::avatar);
    EXPECT_EQ(merged->blobID, incoming);
    EXPECT_EQ(merged->descriptor, QByteArray("new"));
    EXPECT_EQ(merged->changedAt, 200);
    EXPECT_EQ(merged->updatedAt, 300);
    EXPECT_EQ(merged->localPath, std::nullopt);
    EXPECT_EQ(merged->retiredBlobID, storedBlob); // saveOwnProfileAsset retired the first blob; the line cannot
}

TEST_F(HistoryArchiveTest, CancelledImportLeavesTheStoreAsItWas)
{
    populate();
    HistoryArchive::exportHistory(*store, HistoryScope{std::nullopt, true}, archive);
    std::stop_source stop;
    EXPECT_THROW(HistoryArchive::importHistory(archive, *target,
                                               [&](qint64 n) {
                                                   if (n == 4)
                                                       stop.request_stop();
                                               },
                                               stop.get_token()),
                 OperationCancelled);
    for (const char* table : {"contact", "conversation", "message"})
        EXPECT_EQ(rows(*target, table), 0) << table;
}

TEST_F(HistoryArchiveTest, BadFilesNeverReachTheStore)
{
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ArchiveHeader::encode(HistoryStats{}, 0) + "not deflate at all");
    file.close();
    EXPECT_THROW(HistoryArchive::importHistory(archive, *target), RawDeflate::Error);

    writeArchive({R"({"t":"contact"})"});
    target->close();
    QFile::resize(archive, 10); // header cut short: the header error comes before the closed store
    EXPECT_THROW(HistoryArchive::importHistory(archive, *target), HistoryArchive::ArchiveError);
    writeArchive({});
    EXPECT_THROW(HistoryArchive::importHistory(archive, *target), StoreError);
}

} // namespace
} // namespace tessarin::test
