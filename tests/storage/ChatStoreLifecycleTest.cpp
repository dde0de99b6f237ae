// Opening, keying, converting, closing and deleting the chat database.
#include "tests/storage/StoreFixture.h"

#include "tests/storage/HeldFileSystem.h"

#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/Database/Migrator.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <functional>
#include <thread>

namespace tessarin::test {
namespace {

using LifecycleTest = StoreFixture;

// Sixteen bytes are the length of the SQLite file header, its closing zero byte included. A file
// that cannot be opened gives an empty array.
QByteArray fileHead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(16) : QByteArray();
}

// Hidden files are listed too, because a temporary copy whose name starts with a dot would
// otherwise go unnoticed.
QStringList leftoverConversionFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.sqlcipher-migrate-*")}, QDir::Files | QDir::Hidden);
}

// Checks the kind as well as the throw, since a locked store and a wrong key raise the same
// exception type. An exception of another type is not caught here and fails the test in the
// framework.
void expectStoreError(const std::function<void()>& call, StoreError::Kind kind)
{
    try {
        call();
        ADD_FAILURE() << "no StoreError thrown";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), kind) << error.what();
    }
}

// The user and device IDs are random, so two calls give different accounts even for the same name.
AccountRecord sampleAccount(const QString& name)
{
    return AccountRecord::make(UserID::random(), name, DeviceID::random(), QStringLiteral("https://chat.example"), 42);
}

TEST_F(LifecycleTest, NewDatabaseIsEncryptedFullyMigratedAndEmpty)
{
    // Reads the raw bytes, independently of the store's own detection on the next line.
    EXPECT_FALSE(fileHead(dbPath()).startsWith("SQLite format 3"));
    EXPECT_FALSE(ChatStore::isPlaintextDatabase(dbPath()));
    auto db = rawConnection();
    EXPECT_EQ(Migrator::appliedIdentifiers(*db), ChatStore::migrator().identifiers());
    // The number is fixed on purpose of comparison: a migration added to or dropped from the list
    // must be matched here.
    EXPECT_EQ(ChatStore::migrator().identifiers().size(), 24);
    EXPECT_EQ(store->counts(), ChatStore::Counts{});
    EXPECT_FALSE(store->loadAccount().has_value());
}

TEST_F(LifecycleTest, WrongKeyFailsAndLeavesTheStoreClosedUntilTheRightKeyReopensIt)
{
    const AccountRecord account = sampleAccount(QStringLiteral("alice"));
    // The saved account is the witness that the reopening at the end reaches the same data and not
    // a new, empty database.
    store->saveAccount(account);

    // Opening an open store with a wrong key drops the old pool rather than keeping it.
    expectStoreError([&] { store->open(kOtherKey); }, StoreError::Kind::wrongKey);
    EXPECT_FALSE(store->isOpen());
    // The wrong key is reported by the failed open itself. Afterwards the store simply counts as
    // closed, so later calls throw locked.
    expectStoreError([&] { store->saveAccount(account); }, StoreError::Kind::locked);

    store->open(kStoreKey);
    EXPECT_EQ(store->loadAccount(), account);
}

TEST_F(LifecycleTest, MalformedKeysAreRefusedAsWrongKeys)
{
    store->close();
    // In order: no key, one digit short, one digit too long, a letter outside the hex range, and a
    // quote, which would end a quoted SQL literal. QString(kStoreKey) makes a copy because replace
    // changes the string in place.
    for (const QString& key : {QString(), kStoreKey.left(63), kStoreKey + QLatin1Char('0'),
                               QString(kStoreKey).replace(0, 1, QLatin1Char('g')), QString(kStoreKey).replace(5, 1, QLatin1Char('\''))}) {
        expectStoreError([&] { store->open(key); }, StoreError::Kind::wrongKey);
        EXPECT_FALSE(store->isOpen());
    }
}

// The two accounts have different user IDs, so the second save must displace the first row even
// though the IDs do not match.
TEST_F(LifecycleTest, SavingTheAccountAgainReplacesTheOneRow)
{
    store->saveAccount(sampleAccount(QStringLiteral("first")));
    const AccountRecord second = sampleAccount(QStringLiteral("second"));
    store->saveAccount(second);
    EXPECT_EQ(store->loadAccount(), second);
    EXPECT_EQ(rawConnection()->fetchValue<qint64>("SELECT count(*) FROM account"), 1);
}

TEST_F(LifecycleTest, PlaintextDatabaseIsConvertedKeepingRowsAndFullTextEntries)
{
    // A quote in the path must not break the statement that attaches the encrypted copy.
    const QString quoted = folder.filePath(QStringLiteral("it's here"));
    ASSERT_TRUE(QDir().mkpath(quoted));
    const QString path = QDir(quoted).filePath(QStringLiteral("chat.db"));
    const ConversationID convID = ConversationID::random();
    const MessageID msgID = MessageID::random();
    {
        // No key is applied, so the file is written as ordinary SQLite. The enclosing braces let
        // go of this connection before the store opens and converts the same file.
        auto plain = Connection::open(path);
        // Uses the store's own migrations, so the plain file has the schema the store expects
        // after the conversion.
        ChatStore::migrator().migrate(*plain);
        plain->execute("INSERT INTO conversation (convID, kind, lastActivityAt) VALUES (?, 0, 5)", convID);
        plain->execute("INSERT INTO message (msgID, convID, senderUserID, senderDeviceID, sentAt, receivedAt, kind,"
                       " body, state, outgoing) VALUES (?, ?, ?, ?, 5, 5, 'text', '明天下午开会', 2, 0)",
                       msgID, convID, UserID::random(), DeviceID::random());
    }
    // Confirms the starting point; without it the test could pass on a file that never needed
    // converting.
    ASSERT_TRUE(ChatStore::isPlaintextDatabase(path));

    ChatStore converted(path);
    converted.open(kStoreKey);

    EXPECT_FALSE(ChatStore::isPlaintextDatabase(path));
    EXPECT_FALSE(fileHead(path).startsWith("SQLite format 3"));
    EXPECT_TRUE(converted.fetchMessage(msgID).has_value());
    // The term is three characters from the middle of the stored body, so a hit needs the
    // full-text entries to work in the encrypted copy and not just the message row.
    const auto hits = converted.searchMessages(QStringLiteral("下午开"), 10);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].msgID, msgID);
    EXPECT_TRUE(leftoverConversionFiles(quoted).isEmpty());

    // The converted file opens again under the same key, and only under it.
    converted.close();
    // The converted store must be closed first, so that this open really has to read the file with
    // the key it is given.
    expectStoreError([&] { converted.open(kOtherKey); }, StoreError::Kind::wrongKey);
    converted.open(kStoreKey);
    EXPECT_EQ(converted.counts().messages, 1);
}

// A conversion works on a copy, and the original may be replaced once that copy is complete. Here
// the export fails, so the plaintext file has to stay as it was.
TEST_F(LifecycleTest, FailedConversionKeepsThePlaintextFileAndLeavesNoCopy)
{
    store->close();
    // The fixture's encrypted database has to go first, so that the broken file can take its place
    // under the same path.
    QFile::remove(dbPath());
    QFile file(dbPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The explicit length of 16 takes in the terminating zero of the literal, so the header is
    // complete and the file is recognised as plaintext. With the 4080 filler bytes it is 4096
    // bytes long, but no readable database.
    QByteArray broken("SQLite format 3", 16);
    broken.append(QByteArray(4080, '\x7f'));
    file.write(broken);
    file.close();

    try {
        store->open(kStoreKey);
        ADD_FAILURE() << "conversion of a broken file succeeded";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::migrationFailed);
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("导出加密副本失败: "))) << error.what();
        // The error text may reach a log or the screen, so it must not contain the key in either
        // letter case.
        EXPECT_FALSE(error.text().contains(kStoreKey, Qt::CaseInsensitive));
    }
    EXPECT_FALSE(store->isOpen());
    // Sixteen bytes are enough to tell the original plaintext file from an encrypted replacement.
    EXPECT_EQ(fileHead(dbPath()), broken.left(16));
    EXPECT_TRUE(leftoverConversionFiles(folder.path()).isEmpty());
}

TEST(ChatStorePlaintextDetectionTest, OnlyAFullSqliteHeaderCountsAsPlaintext)
{
    TempFolder folder;
    // The explicit lengths decide the cases: 16 includes the closing zero byte and counts as
    // plaintext, 15 stops just before it and does not. What follows the header does not matter, so
    // a file of the header alone counts too.
    const struct {
        const char* name;
        QByteArray content;
        bool plaintext;
    } cases[] = {
        {"header", QByteArray("SQLite format 3", 16) + QByteArray(100, '\0'), true},
        {"header only", QByteArray("SQLite format 3", 16), true},
        {"fifteen bytes", QByteArray("SQLite format 3", 15), false},
        {"other bytes", QByteArray(4096, '\x42'), false},
        {"empty", QByteArray(), false},
    };
    for (const auto& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_EQ(ChatStore::isPlaintextDatabase(path), c.plaintext) << c.name;
    }
    // A path without a file is reported as not plaintext instead of raising an error.
    EXPECT_FALSE(ChatStore::isPlaintextDatabase(folder.filePath(QStringLiteral("missing"))));
}

TEST_F(LifecycleTest, EveryOperationOfAClosedStoreThrowsLocked)
{
    // The records are made before the store is closed, because the calls below need them as
    // arguments.
    const ConversationRecord conv = conversation();
    const MessageRecord msg = message(conv.convID, 1);
    store->close();
    // Each call is wrapped separately, since the first exception would otherwise keep the rest
    // from running. The list mixes reads, writes and observations, so the closed state is checked
    // on each kind.
    const std::function<void()> operations[] = {
        [&] { store->counts(); },
        [&] { store->loadAccount(); },
        [&] { store->referencedFiles(); },
        [&] { store->clearChatData(); },
        [&] { store->fetchContacts(); },
        [&] { store->markContactVerified(UserID::random(), "s", "d", QDateTime::currentDateTimeUtc()); },
        [&] { store->saveConversation(conv); },
        [&] { store->fetchConversations(); },
        [&] { store->observeConversations(); },
        [&] { store->storeMessage(msg, true, std::nullopt); },
        [&] { store->observeLatestMessages(conv.convID, 10); },
        [&] { store->searchMessages(QStringLiteral("ab"), 10); },
        [&] { store->searchMessages(QStringLiteral("abc"), 10); },
        [&] { store->fetchOutbox(50); },
        [&] { store->fetchPendingTransfers(true, std::nullopt, true, 1); },
        [&] { store->observeConversationAttachments(conv.convID); },
        [&] { store->fetchGroupOps(conv.convID); },
    };
    for (const auto& operation : operations)
        expectStoreError(operation, StoreError::Kind::locked);
    // A blank query needs no database.
    EXPECT_TRUE(store->searchMessages(QStringLiteral(" \n "), 10).empty());
}

// The observation delivers a first value before the store is closed, so the test ends one that is
// running and not one still starting up.
TEST_F(LifecycleTest, ClosingEndsObservations)
{
    auto observation = store->observeConversations();
    // The spy's wait runs the event loop, which lets updates from other threads arrive, for at
    // most 5000 ms.
    QSignalSpy updates(observation.get(), &Observation::updated);
    ASSERT_TRUE(updates.wait(5000));
    ASSERT_TRUE(observation->takeValue().has_value());
    store->close();
    // The state is asked first: if the observation has already finished, no further signal may
    // come and the wait would run out.
    ASSERT_TRUE(observation->isFinished() || updates.wait(5000));
    EXPECT_TRUE(observation->isFinished());
    // Closing counts as a regular end, so an observer sees no failure text.
    EXPECT_TRUE(observation->failure().isEmpty());
}

// The second call finds nothing open and must still return normally, and the store stays usable
// for a later open.
TEST_F(LifecycleTest, CloseConnectionsClosesAndIsHarmlessWhenClosed)
{
    store->closeConnections();
    EXPECT_FALSE(store->isOpen());
    store->closeConnections();
    store->open(kStoreKey);
    EXPECT_TRUE(store->isOpen());
}

TEST_F(LifecycleTest, DeletingTheFilesClosesAndTheNextOpenStartsAfresh)
{
    store->saveAccount(sampleAccount(QStringLiteral("alice")));
    store->deleteDatabaseFiles();
    EXPECT_FALSE(store->isOpen());
    EXPECT_FALSE(store->databaseFileExists());
    // The write-ahead log lies beside the database under its name plus "-wal". Left behind, it
    // would sit next to the new database created at the same path.
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral("-wal")));
    store->open(kStoreKey);
    EXPECT_FALSE(store->loadAccount().has_value());
}

// A read that outlasts a sign-out keeps the pool it started on. Once it ends, that pool must not
// close its connections on the reader's thread after the files were removed and the next
// account's database began at the same path: the last of them removes the log by its name.
TEST(ChatStoreReopeningTest, AReadOutlastingTheClosingNeverRemovesTheNextDatabasesLog)
{
    using Point = HeldFileSystem::Point;
    // Declared before the store and the thread, so it is destroyed after both and stays valid
    // while they may still use it.
    HeldFileSystem files;
    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("chat.db"));
    ChatStore store(path);
    store.open(kStoreKey);
    store.saveAccount(sampleAccount(QStringLiteral("bob")));

    // The account load runs on its own thread, which the held file system stops at chosen points.
    // The exception is swallowed because the read may fail once the store closes, and an exception
    // leaving a thread's function would end the whole program.
    std::thread reader([&] {
        files.holdThisThread();
        try {
            store.loadAccount();
        } catch (const std::exception&) {
        }
        // Reached after a failed read as well, so the waits below do not depend on how the read
        // went.
        files.reach(Point::threadDone);
    });
    // A failed ASSERT returns early while the reader may still be held. The destructor frees both
    // points and joins, since destroying a joinable std::thread terminates the program. The object
    // is declared after the thread, so it is destroyed before it.
    struct Finishing {
        HeldFileSystem& files;
        std::thread& reader;
        ~Finishing()
        {
            files.release(Point::readStarts);
            files.release(Point::logRemoved);
            reader.join();
        }
    } finishing{files, reader};

    Point reached{};
    // From here the reader is in the middle of its read, so the close on the next line meets a
    // pool in use.
    ASSERT_TRUE(files.waitForAny({Point::readStarts}, reached));
    store.close();
    files.release(Point::readStarts);
    // Either the read's end closes the pool (and stops at removing the log) or it leaves it to the store.
    ASSERT_TRUE(files.waitForAny({Point::logRemoved, Point::threadDone}, reached));
    // The new database takes the same path under another key while the old pool's closing may
    // still be stopped just before it removes the log.
    store.deleteDatabaseFiles();
    store.open(kOtherKey);
    // This row is what a wrongly removed log could lose; the checks below look for it.
    store.saveAccount(sampleAccount(QStringLiteral("dan")));
    // Lets a closing that stopped at the log go on. If the reader was already done, nothing is
    // waiting there.
    files.release(Point::logRemoved);
    ASSERT_TRUE(files.waitForAny({Point::threadDone}, reached));

    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    std::optional<AccountRecord> account;
    // The load sits inside the check, so a throw is recorded as a failure and account stays empty.
    // The next line then compares an empty name instead of reading a missing value.
    EXPECT_NO_THROW(account = store.loadAccount());
    EXPECT_EQ(account ? account->username : QString(), QStringLiteral("dan"));
    // A connection opened from now on (the pool's next reader) reads the committed rows too.
    std::optional<QString> name;
    // The key must be applied before the first query, because an encrypted file cannot be read
    // without it.
    EXPECT_NO_THROW({
        auto later = Connection::open(path);
        DatabaseKey::fromHex(kOtherKey)->apply(*later);
        name = later->fetchValue<QString>("SELECT username FROM account");
    });
    EXPECT_EQ(name.value_or(QString()), QStringLiteral("dan"));
}

TEST_F(LifecycleTest, ReferencedFilesNameEveryPathAndBlobOnce)
{
    const ConversationRecord conv = conversation();
    const MessageRecord msg = message(conv.convID, 1);
    store->storeMessage(msg, false, std::nullopt);
    // This attachment has a file and a thumbnail, the bare one has neither, so the bare one can
    // add a blob ID but no path.
    AttachmentRecord withPaths = attachment(msg);
    withPaths.localPath = QStringLiteral("/vault/a");
    withPaths.thumbPath = QStringLiteral("/vault/a.thumb");
    AttachmentRecord bare = attachment(msg);
    store->saveAttachment(withPaths);
    store->saveAttachment(bare);
    auto db = rawConnection();
    // A favorite holding the same blob and file, and one with neither.
    db->execute("INSERT INTO favorite (favID, kind, blobID, localPath, createdAt, updatedAt)"
                " VALUES (?, 'file', ?, '/vault/a', 1, 1)",
                QByteArray(16, '\1'), withPaths.blobID);
    db->execute("INSERT INTO favorite (favID, kind, createdAt, updatedAt) VALUES (?, 'text', 1, 1)",
                QByteArray(16, '\2'));

    const ChatStore::ReferencedFiles files = store->referencedFiles();
    // "/vault/a" is named by the attachment and by the favorite but appears once. Missing paths
    // must not turn up as an empty string.
    EXPECT_EQ(files.paths, (QSet<QString>{QStringLiteral("/vault/a"), QStringLiteral("/vault/a.thumb")}));
    EXPECT_EQ(files.blobIDs, (QSet<QString>{withPaths.blobID.hex(), bare.blobID.hex()}));
}

// Fills the chat tables through the store and the tables that are to survive through raw SQL, then
// checks both sides after the clearing.
TEST_F(LifecycleTest, ClearingChatDataKeepsFavoritesProfilesAndSyncState)
{
    const ConversationRecord conv = conversation();
    store->storeMessage(message(conv.convID, 1, QStringLiteral("hello")), true, QStringLiteral("hello"));
    store->pinContactIdentity(UserID::random(), QStringLiteral("bob"), "sig", "dh", 1, std::nullopt,
                              QDateTime::currentDateTimeUtc());
    store->saveAccount(sampleAccount(QStringLiteral("alice")));
    auto db = rawConnection();
    db->execute("INSERT INTO favorite (favID, kind, createdAt, updatedAt) VALUES (?, 'text', 1, 1)",
                QByteArray(16, '\1'));
    db->execute("INSERT INTO profileAsset (userID, kind) VALUES (?, 'avatar')", QByteArray(16, '\2'));
    db->execute("INSERT INTO syncItemState (domain, itemID) VALUES (1, ?)", QByteArray(16, '\3'));

    store->clearChatData();

    EXPECT_EQ(store->counts(), ChatStore::Counts{});
    // The account goes with the chat data here, whereas wipeAllContent leaves it until
    // deleteAccount is called.
    EXPECT_FALSE(store->loadAccount().has_value());
    // The table name is joined into the text because SQL cannot bind one as a parameter. Each
    // table got one row above, so one row must remain.
    for (const char* table : {"favorite", "profileAsset", "syncItemState"})
        EXPECT_EQ(db->fetchValue<qint64>(std::string("SELECT count(*) FROM ") + table), 1) << table;
}

TEST(ChatStoreTemporaryTest, MakesAnOpenStore)
{
    auto store = ChatStore::makeTemporary();
    ASSERT_TRUE(store->isOpen());
    EXPECT_EQ(store->counts(), ChatStore::Counts{});
    // The folder is taken from the store's path so that the test can remove it. The store is
    // closed first, so its files are no longer in use when they are deleted.
    const QString folder = QFileInfo(store->path()).absolutePath();
    store->close();
    QDir(folder).removeRecursively();
}

} // namespace
} // namespace tessarin::test
