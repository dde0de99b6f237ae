// Application model figures on a generated account: from construction to the first listed
// conversations, and opening a conversation of 100,000 messages.
//
//     model_bench [folder]   (default: a new folder under the current directory, removed afterwards)
//
// Generation writes 10,000 conversations and 1,000,000 messages (100,000 of them in one
// conversation) straight through one keyed connection, and keeps the account's keys in an
// in-memory keychain; the model then restores it through the real session engine. The server
// URL points nowhere, so the login loop only waits in the background.
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "TessarinStorage/Database/Connection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

using namespace tessarin;

namespace {

constexpr int kConversations = 10'000;
constexpr int kMessages = 1'000'000;
constexpr int kLargeConversation = 100'000;
constexpr qint64 kStart = 1'700'000'000'000;

MessageRecord makeMessage(const ConversationID& convID, const UserID& sender, qint64 sentAt, int n)
{
    MessageRecord message;
    message.msgID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(sentAt, Qt::UTC));
    message.convID = convID;
    message.senderUserID = sender;
    message.senderDeviceID = DeviceID::random();
    message.envID = n + 1;
    message.sentAt = sentAt;
    message.receivedAt = sentAt;
    message.kind = QStringLiteral("text");
    message.body = QStringLiteral("消息 %1").arg(n);
    message.state = MessageState::delivered;
    return message;
}

// Writes the database; the first conversation is the large one.
ConversationID generate(const QString& path, const QString& keyHex, const LocalIdentity& identity)
{
    {
        ChatStore store(path);
        store.open(keyHex);
        store.saveAccount(AccountRecord::make(identity.userID, identity.username, identity.deviceID,
                                              QStringLiteral("http://127.0.0.1:9"), kStart));
    }
    auto db = Connection::open(path);
    DatabaseKey::fromHex(keyHex)->apply(*db);
    QElapsedTimer timer;
    timer.start();
    std::vector<ConversationRecord> conversations;
    db->execute("BEGIN");
    for (int c = 0; c < kConversations; ++c) {
        ConversationRecord conversation =
            ConversationRecord::make(ConversationID::random(), ConversationKind::direct, UserID::random(), kStart);
        conversation.unreadCount = c % 7;
        conversation.lastPreview = QStringLiteral("消息");
        insertRecord(*db, conversation);
        conversations.push_back(conversation);
    }
    db->execute("COMMIT");
    Statement insert = db->prepare(detail::recordSql<MessageRecord>().insert);
    for (int i = 0; i < kMessages; ++i) {
        if (i % 20000 == 0)
            db->execute("BEGIN");
        // The large conversation first, then the rest spread over the others.
        const ConversationRecord& conversation =
            i < kLargeConversation ? conversations[0]
                                   : conversations[std::size_t(1 + (i - kLargeConversation) % (kConversations - 1))];
        bindRecord(insert, makeMessage(conversation.convID, *conversation.peerUserID, kStart + i, i));
        insert.run();
        insert.reset();
        if (i % 20000 == 19999) {
            db->execute("COMMIT");
            std::fprintf(stderr, "\rgenerated %d messages", i + 1);
        }
    }
    db->execute("UPDATE conversation SET lastActivityAt = (SELECT max(sentAt) FROM message WHERE message.convID = conversation.convID)");
    std::fprintf(stderr, "\rgenerated %d messages in %d conversations in %.1f s\n", kMessages, kConversations,
                 double(timer.elapsed()) / 1000.0);
    return conversations[0].convID;
}

// Turns the event loop until the condition holds; false after the time-out.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 120000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Parameters, not lambda captures: a coroutine outlives the closure it was called on.
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T>* result, bool* done)
{
    result->emplace(co_await std::move(task));
    *done = true;
}

QCoro::Task<void> drive(QCoro::Task<void> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    auto driver = drive(std::move(task), &result, &done);
    waitUntil([&] { return done; });
    return std::move(*result);
}

void awaitTask(QCoro::Task<void> task)
{
    bool done = false;
    auto driver = drive(std::move(task), &done);
    waitUntil([&] { return done; });
}

double elapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qunsetenv("TESSARIN_INSTANCE");
    QTemporaryDir scratch(QDir::current().filePath(QStringLiteral("model-bench-XXXXXX")));
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    const QString dataDirectory = QDir(root).filePath(QStringLiteral("Tessarin"));
    QDir().mkpath(dataDirectory);
    const QString path = QDir(dataDirectory).filePath(QStringLiteral("chat.db"));
    QFile::remove(path);

    // The account's keys, as registration leaves them.
    auto keychain = std::make_shared<MemoryKeychainBackend>();
    const LocalIdentity identity = LocalIdentity::generate(QStringLiteral("bench"));
    {
        KeyStore keys(keychain, QStringLiteral("com.vemlo.tessarin.keys"));
        awaitTask(identity.save(keys));
        awaitTask(keys.savePrekeyIndex(QList<std::uint32_t>{identity.spkID}, identity.deviceID));
    }
    const ConversationID large = generate(path, LocalDatabaseKey::sqlcipherKeyHex(identity.adk.bytes()), identity);

    AppModelEnvironment environment;
    environment.dataRoot = root;
    environment.keychain = keychain;
    environment.networkMonitor = new ManualNetworkPathMonitor;
    QElapsedTimer timer;
    timer.start();
    AppModel model(QUrl(QStringLiteral("http://127.0.0.1:9")), environment);
    const double constructed = elapsedMs(timer);
    awaitTask(model.start());
    const double ready = elapsedMs(timer);
    const bool listed = waitUntil([&] { return !model.conversations().empty(); });
    const double firstList = elapsedMs(timer);
    std::printf("start: constructed %.1f ms, ready %.1f ms (%s), first %zu conversations listed %.1f ms (goal < 300 ms)\n",
                constructed, ready, model.phase() == AppPhase::ready() ? "ready" : "not ready",
                listed ? model.conversations().size() : std::size_t(0), firstList);

    timer.restart();
    model.setSelectedConversation(large);
    waitUntil([&] { return !model.isLoadingMessagePage() && !model.messages().empty(); });
    std::printf("open a conversation of %d messages: %zu newest shown in %.1f ms\n", kLargeConversation,
                model.messages().size(), elapsedMs(timer));
    timer.restart();
    model.loadMoreMessages(true);
    waitUntil([&] { return !model.isLoadingMessagePage(); });
    std::printf("one page older: %zu shown in %.1f ms\n", model.messages().size(), elapsedMs(timer));

    awaitTask(model.prepareForTermination());

    // Where start-up spends its time: the store calls of activation, one by one.
    ChatStore store(path);
    timer.restart();
    store.open(LocalDatabaseKey::sqlcipherKeyHex(identity.adk.bytes()));
    std::printf("  store open %.1f ms", elapsedMs(timer));
    timer.restart();
    store.failStalePendingMessages();
    std::printf(", failing interrupted sends %.1f ms", elapsedMs(timer));
    timer.restart();
    const std::size_t contacts = store.fetchContacts().size();
    std::printf(", %zu contacts %.1f ms", contacts, elapsedMs(timer));
    timer.restart();
    const std::size_t listedAgain = store.fetchConversations().size();
    std::printf(", %zu conversations %.1f ms\n", listedAgain, elapsedMs(timer));
    return 0;
}
