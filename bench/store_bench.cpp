// Chat store figures on a generated store: paging at both ends of a conversation, full-text
// search for a four-character CJK query, one- and two-character searches, the rate of storing
// incoming messages, the file's size, and indexing the messages of a file upgraded from a build
// without the short-text index (with the longest wait of a message stored meanwhile).
//
//     store_bench [folder]   (default: a new folder under the current directory, removed afterwards)
//
// Generation writes 1,000,000 messages in 1,000 conversations straight through one keyed
// connection in large transactions; the measured calls go through ChatStore.
#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "TessarinStorage/ChatStore/ShortTextIndex.h"
#include "TessarinStorage/Database/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

using namespace tessarin;

namespace {

// Message i belongs to conversation i % 1000, so one conversation's messages lie 1000 apart in the
// sequence. The total has to stay a multiple of 20000, because generation commits only full
// batches.
constexpr int kConversations = 1000;
constexpr int kMessagesPerConversation = 1000;
constexpr qint64 kStart = 1'700'000'000'000;
const QString kKey = QStringLiteral("5f1c0e5b8a7d4c3b2a1908f7e6d5c4b3a29180f7e6d5c4b3a291807060504030");
const QString kQuery = QStringLiteral("下午开会");
// One message in this many carries the query text.
constexpr int kQueryEvery = 1000;

// "午" is not among these characters, so a random body cannot contain "下午" or the whole query by
// chance; those hits come only from bodies that had the query inserted.
const QString kCharacters = QStringLiteral(
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多"
    "定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因"
    "由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解");

QString randomBody(QRandomGenerator& random)
{
    // bounded(24) yields 0 to 23, so a body has 8 to 31 characters before any query is inserted.
    const int length = 8 + int(random.bounded(24));
    QString body;
    body.reserve(length);
    for (int i = 0; i < length; ++i)
        body.append(kCharacters.at(int(random.bounded(kCharacters.size()))));
    return body;
}

// envID follows the time: the offset from kStart plus one. Generated messages 0, 1 and 2 share a
// time and so the envID 1, but belong to three different conversations; within one conversation
// the offsets are at least 333 apart, so neither value repeats there.
MessageRecord makeMessage(const ConversationID& convID, qint64 sentAt, QString body)
{
    MessageRecord message;
    message.msgID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(sentAt, Qt::UTC));
    message.convID = convID;
    message.senderUserID = UserID::random();
    message.senderDeviceID = DeviceID::random();
    message.envID = sentAt - kStart + 1;
    message.sentAt = sentAt;
    message.receivedAt = sentAt;
    message.kind = QStringLiteral("text");
    message.body = std::move(body);
    message.state = MessageState::delivered;
    message.outgoing = false;
    return message;
}

// Returns the ids in index order, which lets main work out a message's time from its
// conversation's index alone.
std::vector<ConversationID> generate(const QString& path)
{
    {
        ChatStore store(path); // creates the encrypted file and its schema
        store.open(kKey);
    }
    auto db = Connection::open(path);
    DatabaseKey::fromHex(kKey)->apply(*db);
    db->execute("PRAGMA foreign_keys = ON");
    // The fixed seed repeats the same bodies and query positions on each run; the ids are not
    // drawn from it.
    QRandomGenerator random(20261217);
    std::vector<ConversationID> conversations;
    QElapsedTimer timer;
    timer.start();
    db->execute("BEGIN IMMEDIATE");
    for (int c = 0; c < kConversations; ++c) {
        const ConversationRecord conversation =
            ConversationRecord::make(ConversationID::random(), ConversationKind::direct, UserID::random(), kStart);
        insertRecord(*db, conversation);
        conversations.push_back(conversation.convID);
    }
    db->execute("COMMIT");
    Statement insert = db->prepare(detail::recordSql<MessageRecord>().insert);
    for (int i = 0; i < kConversations * kMessagesPerConversation; ++i) {
        // Batches open at 0, 20000 and so on, and commit at 19999, 39999 and so on. Message 999999
        // closes the fiftieth batch, so no transaction is left open after the loop.
        if (i % 20000 == 0)
            db->execute("BEGIN IMMEDIATE");
        // Interleaved conversations; several messages share a time.
        const qint64 sentAt = kStart + i / 3;
        QString body = randomBody(random);
        // True for about 1000 of the million messages, well above the search limit of 100. The
        // bound of size + 1 also lets the query land after the last character.
        if (random.bounded(kQueryEvery) == 0)
            body.insert(int(random.bounded(body.size() + 1)), kQuery);
        bindRecord(insert, makeMessage(conversations[size_t(i % kConversations)], sentAt, std::move(body)));
        insert.run();
        // SQLite takes new bindings only after a statement that has run is reset.
        insert.reset();
        if (i % 20000 == 19999) {
            // Indexed as a store that received them would have by now.
            shortTextIndex::indexNewerRows(*db, 20000);
            db->execute("COMMIT");
            std::fprintf(stderr, "\rgenerated %d messages", i + 1);
        }
    }
    // Conversation 0, for example, ends with message 999000 and gets kStart + 333000.
    db->execute("UPDATE conversation SET lastActivityAt = (SELECT max(sentAt) FROM message WHERE message.convID = conversation.convID)");
    std::fprintf(stderr, "\rgenerated %d messages in %.1f s\n", kConversations * kMessagesPerConversation,
                 double(timer.elapsed()) / 1000.0);
    return conversations;
}

// Sorts its own copy. An even count gives the upper of the two middle values: for 200 samples
// index 100, the 101st smallest. At least one sample is required.
double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

template <typename Work>
double timeMs(Work&& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

// The phases build on each other: the page figures need the untouched generated times, the file
// size is taken after the incoming messages are stored, and the emptied index comes last because
// it undoes the state the searches were measured on.
int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    // Declared before the store and the connections, so it is destroyed after them and the folder
    // is removed only once they are gone. A folder named on the command line is kept.
    QTemporaryDir scratch(QDir::current().filePath(QStringLiteral("store-bench-XXXXXX")));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("chat.db"));
    QFile::remove(path);

    const std::vector<ConversationID> conversations = generate(path);
    ChatStore store(path);
    store.open(kKey);
    QRandomGenerator random(7);
    constexpr int kRounds = 200;

    std::vector<double> newest;
    std::vector<double> oldest;
    for (int round = 0; round < kRounds; ++round) {
        const int index = int(random.bounded(kConversations));
        const ConversationID& convID = conversations[size_t(index)];
        newest.push_back(timeMs([&] { store.fetchMessagesBefore(convID, std::nullopt, 50); }));
        // The page that ends with the conversation's oldest message: everything before its 51st oldest.
        const qint64 boundary = kStart + (index + qint64(50) * kConversations) / 3;
        // Conversation 7's 51st message is number 50007, at kStart + 16669; the one before it,
        // 49007, is at kStart + 16335. Exactly 50 messages are therefore older than the boundary,
        // and any other page size means that the generator and this formula no longer agree.
        oldest.push_back(timeMs([&] {
            const auto page = store.fetchMessagesBefore(convID, boundary, 50);
            if (page.size() != 50)
                std::abort();
        }));
    }

    std::vector<double> search;
    size_t hits = 0;
    for (int round = 0; round < 50; ++round)
        search.push_back(timeMs([&] { hits = store.searchMessages(kQuery, 100).size(); }));

    constexpr int kIncoming = 2000;
    QRandomGenerator textRandom(99);
    std::vector<MessageRecord> incoming;
    // Built ahead of the timing, so that making ids and texts does not count. The offsets 400000
    // to 401999 lie past the last generated one, 333333, so these messages are the newest of their
    // conversations.
    for (int i = 0; i < kIncoming; ++i)
        incoming.push_back(makeMessage(conversations[size_t(i % kConversations)],
                                       kStart + 400'000 + i, randomBody(textRandom)));
    const double insertMs = timeMs([&] {
        for (const MessageRecord& message : incoming)
            store.storeMessage(message, true, message.body);
    });

    std::printf("store: %d messages in %d conversations\n", kConversations * kMessagesPerConversation, kConversations);
    std::printf("page of 50, newest end:  median %.3f ms (goal <= 2 ms)\n", medianMs(newest));
    std::printf("page of 50, oldest end:  median %.3f ms (goal <= 2 ms)\n", medianMs(oldest));
    std::printf("full-text search \"%s\" (%zu hits, limit 100): median %.3f ms (goal <= 50 ms)\n",
                kQuery.toUtf8().constData(), hits, medianMs(search));
    std::printf("incoming messages stored one transaction each: %.0f per second\n",
                double(kIncoming) / (insertMs / 1000.0));

    // Three cases: a character common in the random bodies, a pair found only where the query was
    // inserted, and a text with no match at all.
    for (const QString& text : {QStringLiteral("开"), QStringLiteral("下午"), QStringLiteral("ZZ")}) {
        std::vector<double> times;
        for (int round = 0; round < 20; ++round)
            times.push_back(timeMs([&] { hits = store.searchMessages(text, 100).size(); }));
        std::printf("short search \"%s\" (%zu hits, limit 100): median %.3f ms\n", text.toUtf8().constData(), hits,
                    medianMs(times));
    }
    // The same with the longest tail of rows not indexed yet that a search scans beside the index,
    // as while a burst of received messages waits for the background indexing.
    store.waitForShortTextIndexing();
    {
        auto db = Connection::open(path);
        DatabaseKey::fromHex(kKey)->apply(*db);
        // The lowered ceiling is visible to the searches on this connection, but it is never
        // committed: the ROLLBACK below puts it back for the store, which is still open.
        db->execute("BEGIN IMMEDIATE");
        db->execute("UPDATE messageShortTextFloor SET ceiling = ceiling - ?", qint64(shortTextIndex::kLongestScannedTail));
        for (const QString& text : {QStringLiteral("开"), QStringLiteral("下午"), QStringLiteral("ZZ")}) {
            // None of the three texts contains % or _, so they need no escaping in the pattern.
            const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
            std::vector<double> times;
            for (int round = 0; round < 20; ++round)
                times.push_back(timeMs([&] { hits = shortTextIndex::search(*db, text, pattern, 100).value().size(); }));
            std::printf("short search \"%s\" beside %d rows not indexed yet (%zu hits, limit 100): median %.3f ms\n",
                        text.toUtf8().constData(), shortTextIndex::kLongestScannedTail, hits, medianMs(times));
        }
        db->execute("ROLLBACK");
    }
    store.close();
    // Recent writes may still be in the write-ahead log, so it is counted too; a log that does not
    // exist adds 0.
    const auto fileMiB = [&] {
        return double(QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size()) / (1024.0 * 1024.0);
    };
    std::printf("file: %.1f MiB\n", fileMiB());

    // As on the first start after the update: every message waits to be indexed.
    {
        auto db = Connection::open(path);
        DatabaseKey::fromHex(kKey)->apply(*db);
        if (!db->fetchValue<qint64>("SELECT count(*) FROM sqlite_master WHERE name = 'messageShortText'"))
            return 0;
        // Clears the index entries and leaves the message rows in place.
        db->execute("INSERT INTO messageShortText(messageShortText) VALUES ('delete-all')");
        // Both marks go one past the highest rowid, so every message lies below the floor and
        // counts as an older row still to be indexed.
        db->execute("UPDATE messageShortTextFloor SET floor = (SELECT MAX(rowid) + 1 FROM message),"
                    " ceiling = (SELECT MAX(rowid) + 1 FROM message)");
    }
    auto watcher = Connection::open(path);
    DatabaseKey::fromHex(kKey)->apply(*watcher);
    // The lowest qint64 in floor marks that no older rows are left. The watcher has its own
    // connection and sees the progress that the indexing has committed.
    const auto olderRowsLeft = [&] {
        return watcher->fetchValue<qint64>("SELECT floor FROM messageShortTextFloor")
            != std::numeric_limits<qint64>::min();
    };
    // Started before open, so the figure includes opening the store.
    QElapsedTimer indexing;
    indexing.start();
    store.open(kKey);
    double longestStore = 0;
    int storedMeanwhile = 0;
    // The ten-minute limit ends the storing even if the floor never reaches its final value.
    while (olderRowsLeft() && indexing.elapsed() < 600'000) {
        // Offsets from 500000 stay clear of the earlier incoming messages, which end at 401999.
        const MessageRecord message = makeMessage(conversations[size_t(storedMeanwhile % kConversations)],
                                                  kStart + 500'000 + storedMeanwhile, randomBody(textRandom));
        // Keeps the maximum, since a single store held up by the indexing would disappear in a
        // median.
        longestStore = std::max(longestStore, timeMs([&] { store.storeMessage(message, true, message.body); }));
        ++storedMeanwhile;
    }
    store.waitForShortTextIndexing();
    std::printf("indexing an upgraded file for short searches: %.1f s; %d messages stored meanwhile, the longest in "
                "%.1f ms\n",
                double(indexing.elapsed()) / 1000.0, storedMeanwhile, longestStore);
    return 0;
}
