// Two probe processes and the reference server: a numbered stream of texts from one to the other
// while both are killed with SIGKILL at random points and restarted. Afterwards every message the
// sender's store holds as sent reached the receiver exactly once, and both databases are intact.
// The seed is printed; TESSARIN_CRASH_SEED replays the same plan of kills (timing still varies).

#include "tests/e2e/CrashConsistencyProcess.h"

#include "Platform/Keychain/FileKeychainBackend.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/Database/Connection.h"
#include "TessarinStorage/Database/Statement.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace tessarin {
namespace {

using namespace std::chrono_literals;
using test::CrashConsistencyProcess;

// Generous enough for a sanitizer build, which runs several times slower.
constexpr auto startTimeout = 60s;
// For processes that have to finish their work and exit, or for a last text to arrive, as opposed
// to merely starting up.
constexpr auto drainTimeout = 60s;
// Sealing, uploading and downloading files of tens of megabytes, several times slower again.
constexpr auto transferTimeout = 300s;
// Covers all kills of the first test together. The longest planned delay is 2 s, so 24 kills take
// at most 48 s of waiting, and the rest is left for restarts.
constexpr auto killPhaseLimit = 120s;
constexpr int killsPerRun = 24;
// Enough for a kill to find texts in different stages of sending, and few enough that the backlog
// stays small.
constexpr int inFlightTexts = 5;
const QString endMarker = QStringLiteral("end-of-stream");

// What one instance left on disk, read by readStore() once its processes are gone.
struct StoreContents {
    std::vector<MessageRecord> messages;
    qint64 outboxRows = 0;
    std::vector<QString> cipherProblems;
    std::vector<QString> integrity;
    bool pinned = false;
};

// Everything here is driven by the event loop. Each output line and each process end calls
// activity(), which carries out a due kill, feeds the sender and wakes the current wait. Timers
// add the kills that come at a moment of their own. A test body therefore makes progress only
// while it sits in waitUntil().
class CrashConsistencyEndToEndTest : public ::testing::Test {
protected:
    CrashConsistencyEndToEndTest()
    {
        const QByteArray fixed = qgetenv("TESSARIN_CRASH_SEED");
        // Text that is not a number converts to 0, so it runs with seed 0. The line printed next
        // shows the seed really used.
        seed = fixed.isEmpty() ? std::random_device()() : fixed.toULongLong();
        std::printf("crash-consistency seed %llu (replay with TESSARIN_CRASH_SEED=%llu)\n",
                    static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
        // Flushed at once so that the seed is not lost in the buffer if the test process itself
        // dies.
        std::fflush(stdout);
        RecordProperty("seed", std::to_string(seed));
        random.seed(seed);
    }

    // A failed run shows the end of what every process wrote, before the folder goes.
    void TearDown() override
    {
        if (!HasFailure())
            return;
        for (const QString& name : QDir(root.path()).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QFile log(root.filePath(name));
            if (!log.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> lines = log.readAll().split('\n');
            std::printf("---- %s (last lines)\n", qPrintable(name));
            // The signed maximum covers short logs: with 10 lines, 10 - 25 = -15 becomes 0 and the
            // whole log is printed.
            for (qsizetype i = std::max<qsizetype>(0, lines.size() - 25); i < lines.size(); ++i)
                std::printf("%s\n", lines.at(i).constData());
        }
        // Tests that do not use these two members leave them null, as the linking test does.
        for (const auto* probe : {sender.get(), receiver.get()}) {
            if (!probe)
                continue;
            std::printf("---- %s output of its last run (last lines)\n", probe == sender.get() ? "sender" : "receiver");
            const auto& lines = probe->runLines();
            // The size is unsigned here and size - 25 would wrap around for a short list, so it is
            // compared first.
            for (std::size_t i = lines.size() > 25 ? lines.size() - 25 : 0; i < lines.size(); ++i)
                std::printf("%s\n", QJsonDocument(lines[i]).toJson(QJsonDocument::Compact).constData());
        }
        std::fflush(stdout);
    }

    QString folder(const QString& name) const
    {
        // mkpath also succeeds when the folder already exists, so asking twice for the same name
        // does no harm.
        QDir(root.path()).mkpath(name);
        return root.filePath(name);
    }

    // The name picks the log file and nothing else. The data folder comes from probeArguments(),
    // so "ann-link" writes its own log while working on the data of "ann".
    std::unique_ptr<CrashConsistencyProcess> process(const QString& program, const QString& name)
    {
        return std::make_unique<CrashConsistencyProcess>(program, root.filePath(name + QStringLiteral(".log")),
                                                         [this] { activity(); });
    }

    // Needs the address that startServer() found, so the server has to be up first. The keychain
    // is kept in a file because readStore() later opens that file to get the database key.
    QStringList probeArguments(const QString& instance) const
    {
        return {QStringLiteral("--data"), root.filePath(instance), QStringLiteral("--instance"), instance,
                QStringLiteral("--server"), serverURL, QStringLiteral("--keychain"), QStringLiteral("file")};
    }

    // Runs the event loop until `done` holds, re-checking after every line and every process end.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        // While the wait runs, waiter holds its re-check, and activity() calls it.
        return test::waitForActivity(done, waiter, timeout);
    }

    // The waiter comes last so that a waiting condition sees the state after the kill and the
    // feeding, not before them.
    void activity()
    {
        killOnProgress();
        feedSender();
        if (waiter)
            waiter();
    }

    // Keeps a few numbered texts in flight while the sender runs and is connected.
    void feedSender()
    {
        // The lines belong to the current run, so after a restart nothing is written until the new
        // process has reported that it is ready.
        if (!feeding || !sender || !sender->isRunning() || !sender->runHasEvent(QStringLiteral("ready")))
            return;
        // A failed send is an answer too. Counting stored texts alone would let failures fill the
        // window until nothing more was written.
        int answered = 0;
        for (const QJsonObject& line : sender->runLines()) {
            const QString event = line.value(QStringLiteral("event")).toString();
            answered += event == QLatin1String("stored") || event == QLatin1String("sendFailed") ? 1 : 0;
        }
        // With 12 texts written and 9 answered, 3 are in flight, so 2 more go out to reach 5.
        while (writtenThisRun - answered < inFlightTexts) {
            // The number runs on across restarts. A text lost in the pipe at a kill leaves a gap
            // and is not written again, so the final check can demand that no text occurs twice.
            sender->write(QStringLiteral("m-%1\n").arg(nextNumber++).toUtf8());
            ++writtenThisRun;
        }
    }

    bool startServer()
    {
        server = process(QStringLiteral(TESSARIN_TESTSERVER_PATH), QStringLiteral("server"));
        // Port 0 lets the system choose a free port, and the real one is read from the server's
        // output below.
        server->start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), folder(QStringLiteral("server"))});
        static const QRegularExpression listening(QStringLiteral("listening on ([0-9.]+):([0-9]+)"));
        QRegularExpressionMatch match;
        const bool up = waitUntil(
            [&] {
                for (const QJsonObject& line : server->runLines())
                    if ((match = listening.match(line.value(QStringLiteral("line")).toString())).hasMatch())
                        return true;
                return false;
            },
            startTimeout);
        // After a timeout the captures are empty and the address is useless, so callers have to
        // check the result before they start a probe.
        serverURL = QStringLiteral("http://%1:%2").arg(match.captured(1), match.captured(2));
        return up;
    }

    // The first value of `key` in a line of the process's current run with this event.
    static QString eventValue(const CrashConsistencyProcess& probe, const QString& event, const QString& key)
    {
        // Without a matching line the result is an empty string, which callers use as the sign of
        // failure. Going through a variant also turns numbers into text.
        for (const QJsonObject& line : probe.runLines())
            if (line.value(QStringLiteral("event")).toString() == event)
                return line.value(key).toVariant().toString();
        return {};
    }

    // Whether the receiver's current run got the end marker and saved (or gave up on) every
    // attachment of the messages it received.
    static bool receivedAllAndSaved(const CrashConsistencyProcess& probe)
    {
        bool ended = false;
        // IDs of received messages whose attachment is still open. If file f1 arrives and then the
        // end marker, the answer stays false until f1 is reported saved or failed.
        QSet<QString> unsaved;
        for (const QJsonObject& line : probe.runLines()) {
            const QString event = line.value(QStringLiteral("event")).toString();
            const QString id = line.value(QStringLiteral("id")).toString();
            if (event == QLatin1String("received")) {
                ended = ended || line.value(QStringLiteral("text")).toString() == endMarker;
                // Any kind other than text is taken to carry an attachment, so it has to be
                // followed by a saved or failed line.
                if (line.value(QStringLiteral("kind")).toString() != QLatin1String("text"))
                    unsaved.insert(id);
            } else if (event == QLatin1String("attachmentSaved") || event == QLatin1String("attachmentFailed")) {
                unsaved.remove(id);
            }
        }
        return ended && unsaved.isEmpty();
    }

    // Kills the process after a random delay of up to `maxDelayMs`, unless it ended by then,
    // and waits until it is gone.
    void killSoon(CrashConsistencyProcess& probe, int maxDelayMs)
    {
        // Shared with the timer because the process may end first. killSoon() then returns while
        // the timer is still pending, and the timer must not write into a dead local variable.
        auto due = std::make_shared<bool>(false);
        QTimer::singleShot(std::uniform_int_distribution<int>(0, maxDelayMs)(random), &timers, [this, due] {
            *due = true;
            // A wait looks at its condition again upon activity. A timer produces no output line,
            // so it has to report itself, or the wait would go on until something else happened.
            activity();
        });
        EXPECT_TRUE(waitUntil([&] { return *due || probe.hasEnded(); }, startTimeout));
        probe.kill();
    }

    // Creates an account in a process of its own and returns the user ID in hex, or an empty
    // string if the probe did not report one. Later steps need the ID, so the tests assert that it
    // is there.
    QString registerProbe(const QString& instance, const QString& nickname)
    {
        auto probe = process(QStringLiteral(TESSARIN_PROBE_PATH), instance + QStringLiteral("-register"));
        folder(instance);
        probe->start(probeArguments(instance) << QStringLiteral("register") << nickname);
        EXPECT_TRUE(waitUntil([&] { return probe->hasEnded(); }, startTimeout)) << "register " << nickname.toStdString();
        EXPECT_EQ(probe->exitCode(), 0);
        const auto registered = probe->events(QStringLiteral("registered"));
        return registered.empty() ? QString() : registered.front().value(QStringLiteral("userId")).toString();
    }

    void startSender()
    {
        // Belongs to the new run, whose lines start empty. If the count stayed at 40 with no
        // answers yet, feedSender() would see 40 texts in flight and write nothing more.
        writtenThisRun = 0;
        sender->start(probeArguments(QStringLiteral("ann")) << QStringLiteral("send") << bobID);
    }
    void startReceiver() { receiver->start(probeArguments(QStringLiteral("bob")) << QStringLiteral("listen")); }

    // Plans the next kill: at a random moment, or (half of the time) right after the victim
    // reported its n-th text of this run, which lands in the middle of a burst of work.
    void scheduleKill()
    {
        // Ends the chain: each kill plans the next one, until the wanted number is reached.
        if (kills >= killsPerRun)
            return;
        // A single-shot timer started this way cannot be taken back. It remembers the number of
        // its plan instead and does nothing if the number has moved on by the time it fires.
        const int generation = ++killGeneration;
        // The draws for a plan come from the seeded generator in a fixed order, so adding or
        // moving one changes all later kills of a known seed.
        const bool atSender = std::bernoulli_distribution(0.5)(random);
        const bool onProgress = std::bernoulli_distribution(0.5)(random);
        // The count is between 1 and 40. The delay drawn below is then 300 to 2000 ms instead of
        // 10 to 700, which gives the victim time to get that far before the timer strikes anyway.
        if (onProgress)
            plannedKill = PlannedKill{atSender, std::uniform_int_distribution<int>(1, 40)(random)};
        // Without progress the kill comes at this moment anyway.
        const int delay = onProgress ? std::uniform_int_distribution<int>(300, 2000)(random)
                                     : std::uniform_int_distribution<int>(10, 700)(random);
        QTimer::singleShot(delay, &timers, [this, generation, atSender] {
            if (generation == killGeneration)
                killAndRestart(atSender);
        });
    }

    void killOnProgress()
    {
        if (!plannedKill)
            return;
        CrashConsistencyProcess& victim = plannedKill->atSender ? *sender : *receiver;
        const QString progress = plannedKill->atSender ? QStringLiteral("stored") : QStringLiteral("received");
        // Counted over the victim's whole current run, not from the moment of planning. If the
        // receiver has already reported 30 texts and the plan says 10, the kill comes at once.
        int reported = 0;
        for (const QJsonObject& line : victim.runLines())
            reported += line.value(QStringLiteral("event")).toString() == progress ? 1 : 0;
        if (reported < plannedKill->afterTexts)
            return;
        // The signal goes now; the process object is replaced outside its own notification.
        victim.signalKill();
        // Copied because the plan is cleared before the timer runs. Clearing it right away keeps
        // further lines of the dying process from triggering the same kill again.
        const bool atSender = plannedKill->atSender;
        const int generation = killGeneration;
        plannedKill.reset();
        // A delay of zero runs this from the event loop, after the process's notification has
        // returned. The plan's fallback timer carries the same generation, so whichever of the two
        // comes first makes the other void.
        QTimer::singleShot(0, &timers, [this, generation, atSender] {
            if (generation == killGeneration)
                killAndRestart(atSender);
        });
    }

    // Raising the generation here matters most at the last kill. scheduleKill() then returns
    // before raising it, and a timer left over from the same plan would otherwise kill once more.
    void killAndRestart(bool atSender)
    {
        // Whichever way this kill came, the other way of the same plan is void.
        ++killGeneration;
        plannedKill.reset();
        if (atSender) {
            // The same object is started again, so its run count grows and its lines of the
            // current run begin anew.
            sender->kill();
            startSender();
        } else {
            receiver->kill();
            startReceiver();
        }
        // Counted after the restart, so when the test sees the last kill, both processes have been
        // started again.
        ++kills;
        scheduleKill();
        // The kill count may have changed without any new output, so the waiting test has to be
        // woken here.
        activity();
    }

    // Call it after the instance's processes have ended. It checks the file over a plain
    // connection first and then reads the content through ChatStore.
    StoreContents readStore(const QString& instance, const ConversationID& conversation)
    {
        StoreContents contents;
        // Opens the keychain file that the probe wrote in its data folder. The service name ends
        // with the instance, so each instance has its own entries.
        KeyStore keys(std::make_shared<FileKeychainBackend>(root.filePath(instance + QStringLiteral("/keychain.json"))),
                      QStringLiteral("com.vemlo.tessarin.keys.") + instance);
        const QString keyHex = LocalDatabaseKey::sqlcipherKeyHex(test::runTask(keys.load(KeyStore::Account::adk)));
        const QString path = root.filePath(instance + QStringLiteral("/chat.db"));
        {
            std::unique_ptr<Connection> db = Connection::open(path);
            // SQLCipher needs the key before the first statement that touches the database,
            // otherwise the pages cannot be read.
            DatabaseKey::fromHex(keyHex)->apply(*db);
            const auto text = [](const Statement& s) { return s.get<QString>(0); };
            // The two checks report success differently: the cipher check returns one row for each
            // problem and none for an intact file, while the integrity check returns a single row
            // "ok". The tests compare accordingly. The block then closes this connection before
            // ChatStore opens the same file.
            contents.cipherProblems = db->fetchAll("PRAGMA cipher_integrity_check", text);
            contents.integrity = db->fetchAll("PRAGMA integrity_check", text);
        }
        ChatStore store(path);
        store.open(keyHex);
        // The limit lies far above what a test can send, so this reads the whole conversation.
        contents.messages = store.fetchMessagesBefore(conversation, std::nullopt, 1000000);
        contents.outboxRows = store.counts().pendingOutbox;
        const std::optional<ConversationRecord> record = store.fetchConversation(conversation);
        // A conversation that is not in the store counts as not pinned.
        contents.pinned = record && record->pinned;
        store.close();
        return contents;
    }

    // Declared first and so destroyed last, after the process objects whose logs and data lie in
    // it.
    test::TempFolder root;
    QObject timers; // ends pending kills with the test
    unsigned long long seed = 0;
    std::mt19937_64 random;
    QString serverURL;
    QString bobID;
    std::unique_ptr<CrashConsistencyProcess> server;
    std::unique_ptr<CrashConsistencyProcess> sender;
    std::unique_ptr<CrashConsistencyProcess> receiver;
    std::function<void()> waiter;
    // Set by the first test alone, for the phase with kills. Otherwise activity() leaves the
    // sender's input untouched.
    bool feeding = false;
    int writtenThisRun = 0;
    int nextNumber = 1;
    int kills = 0;
    struct PlannedKill {
        bool atSender = false;
        // Compared with what the victim reported in its current run.
        int afterTexts = 0;
    };
    // Empty for a kill by time, and as soon as the signal of a kill by progress has been sent.
    std::optional<PlannedKill> plannedKill;
    int killGeneration = 0;
};

TEST_F(CrashConsistencyEndToEndTest, MessagesSurviveKilledSenderAndReceiverExactlyOnce)
{
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(startServer());

    const QString annID = registerProbe(QStringLiteral("ann"), QStringLiteral("ann"));
    bobID = registerProbe(QStringLiteral("bob"), QStringLiteral("bob"));
    ASSERT_FALSE(annID.isEmpty());
    ASSERT_FALSE(bobID.isEmpty());

    // The stream, with kills at random points.
    sender = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("ann"));
    receiver = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("bob"));
    // Switched on before the start, so that the sender's first "ready" line already brings the
    // first texts.
    feeding = true;
    startReceiver();
    startSender();
    scheduleKill();
    ASSERT_TRUE(waitUntil([&] { return kills >= killsPerRun; }, killPhaseLimit)) << "only " << kills << " kills";
    // Stops new texts only. Those already written stay in flight and have to be worked off during
    // the drain.
    feeding = false;

    // Drain: the sender ends its input, empties its outbox and exits; a last text sent after
    // that arrives after every earlier one.
    ASSERT_TRUE(waitUntil([&] { return sender->runHasEvent(QStringLiteral("ready")); }, startTimeout));
    // The last kill may have hit the sender, so its new run had to become ready first. The end of
    // input then tells it that nothing more will come.
    sender->closeInput();
    ASSERT_TRUE(waitUntil([&] { return sender->hasEnded(); }, drainTimeout)) << "the sender did not drain";
    ASSERT_EQ(sender->exitCode(), 0);
    auto marker = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("ann-end"));
    // Works on the same data folder as the sender and is therefore started only after that process
    // has exited.
    marker->start(probeArguments(QStringLiteral("ann")) << QStringLiteral("send") << bobID << endMarker);
    ASSERT_TRUE(waitUntil([&] { return marker->hasEnded(); }, drainTimeout));
    ASSERT_EQ(marker->exitCode(), 0);
    // Without the last text the stores still tell what went missing.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const QJsonObject& line : receiver->runLines())
                if (line.value(QStringLiteral("text")).toString() == endMarker)
                    return true;
            return false;
        },
        drainTimeout))
        << "the receiver did not get the last text";
    // The listener runs until it is stopped. Both processes must be gone before the databases are
    // read.
    receiver->kill();
    server->kill();

    const ConversationID conversation = Conversation::directID(UserID::fromHex(annID), UserID::fromHex(bobID));
    const StoreContents ann = readStore(QStringLiteral("ann"), conversation);
    const StoreContents bob = readStore(QStringLiteral("bob"), conversation);
    // The text after << is evaluated only if the check fails, and in that case the list has a
    // first element.
    EXPECT_TRUE(ann.cipherProblems.empty()) << ann.cipherProblems.front().toStdString();
    EXPECT_TRUE(bob.cipherProblems.empty()) << bob.cipherProblems.front().toStdString();
    EXPECT_EQ(ann.integrity, std::vector<QString>{QStringLiteral("ok")});
    EXPECT_EQ(bob.integrity, std::vector<QString>{QStringLiteral("ok")});
    EXPECT_EQ(ann.outboxRows, 0);

    QHash<MessageID, MessageRecord> received;
    // The map by ID cannot show duplicates, because a second insert replaces the first. Counting
    // the texts finds a message that was delivered again under a new ID.
    QHash<QString, int> receivedTexts;
    for (const MessageRecord& record : bob.messages) {
        EXPECT_FALSE(record.outgoing);
        EXPECT_EQ(record.senderUserID.hex(), annID);
        received.insert(record.msgID, record);
        ++receivedTexts[record.body.value_or(QString())];
    }
    QHash<MessageID, MessageRecord> stored;
    QHash<QString, int> storedTexts;
    int sent = 0;
    int failed = 0;
    for (const MessageRecord& record : ann.messages) {
        stored.insert(record.msgID, record);
        ++storedTexts[record.body.value_or(QString())];
        const std::string what = record.msgID.hex().toStdString() + " " + record.body.value_or(QString()).toStdString();
        // After the drain no message may be left in a state between these two.
        ASSERT_TRUE(record.state == MessageState::sent || record.state == MessageState::failed) << what;
        if (record.state == MessageState::sent) {
            ++sent;
            // Has to stop the test, because value() would return a default record for an unknown
            // ID and the comparison of the bodies would mislead.
            ASSERT_TRUE(received.contains(record.msgID)) << "sent but never received: " << what;
            EXPECT_EQ(received.value(record.msgID).body, record.body) << what;
        } else {
            // Failed only at activation, when the process ended before the text was sealed.
            ++failed;
            EXPECT_FALSE(received.contains(record.msgID)) << "failed yet received: " << what;
        }
    }
    for (auto it = storedTexts.cbegin(); it != storedTexts.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "stored more than once: " << it.key().toStdString();
    for (auto it = receivedTexts.cbegin(); it != receivedTexts.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "received more than once: " << it.key().toStdString();
    // The opposite direction: everything Bob holds must come from a message in Ann's store.
    for (const MessageRecord& record : bob.messages)
        EXPECT_TRUE(stored.contains(record.msgID)) << "received but never sent: " << record.msgID.hex().toStdString();

    // What a process reported as committed outlived every later kill.
    for (const QJsonObject& line : sender->events(QStringLiteral("stored")))
        EXPECT_TRUE(stored.contains(MessageID::fromHex(line.value(QStringLiteral("id")).toString())))
            << "reported stored, then lost: " << line.value(QStringLiteral("text")).toString().toStdString();
    // A stronger promise than "stored": once the server took a message, Bob must have it even if
    // Ann's process died right after reporting it.
    for (const QJsonObject& line : sender->events(QStringLiteral("accepted")))
        EXPECT_TRUE(received.contains(MessageID::fromHex(line.value(QStringLiteral("id")).toString())))
            << "accepted by the server, never received: " << line.value(QStringLiteral("id")).toString().toStdString();
    for (const QJsonObject& line : receiver->events(QStringLiteral("received")))
        EXPECT_TRUE(received.contains(MessageID::fromHex(line.value(QStringLiteral("id")).toString())))
            << "reported received, then lost: " << line.value(QStringLiteral("text")).toString().toStdString();

    EXPECT_GE(kills, killsPerRun);
    // Guards against a run in which the restarts left no time for work and the checks above held
    // for almost nothing. With 24 kills at least 25 texts must have been sent.
    EXPECT_GT(sent, kills);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    std::printf("crash-consistency: %d kills (sender started %d times, receiver %d), %d texts sent, %d failed before "
                "sealing, %lld s\n",
                kills, sender->runs(), receiver->runs(), sent, failed, static_cast<long long>(seconds.count()));
}

TEST_F(CrashConsistencyEndToEndTest, ALinkAndASyncRoundKilledMidwayLeaveBothStoresIntactAndARetrySucceeds)
{
    ASSERT_TRUE(startServer());
    const QString annID = registerProbe(QStringLiteral("ann"), QStringLiteral("ann"));
    bobID = registerProbe(QStringLiteral("bob"), QStringLiteral("bob"));
    ASSERT_FALSE(annID.isEmpty());
    auto history = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("ann-history"));
    // These three texts exist before the link, so the new device can get them only as history.
    history->start(probeArguments(QStringLiteral("ann")) << QStringLiteral("send") << bobID << QStringLiteral("h-1")
                                                         << QStringLiteral("h-2") << QStringLiteral("h-3"));
    ASSERT_TRUE(waitUntil([&] { return history->hasEnded(); }, drainTimeout));
    ASSERT_EQ(history->exitCode(), 0);

    // Two links are killed at a random moment after the codes were compared, on a random side;
    // the third one runs to its end.
    folder(QStringLiteral("laptop"));
    // Attempts 0 and 1 are killed, attempt 2 is the one that completes.
    constexpr int killedLinks = 2;
    for (int attempt = 0; attempt <= killedLinks; ++attempt) {
        SCOPED_TRACE(attempt);
        // A new process on the same laptop folder, so every attempt has to cope with whatever the
        // killed one left there.
        auto fresh = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("laptop-link"));
        fresh->start(probeArguments(QStringLiteral("laptop")) << QStringLiteral("link"));
        // Also ends when the process does, so an early exit fails on the empty code below at once
        // instead of after the whole timeout.
        ASSERT_TRUE(waitUntil([&] { return fresh->runHasEvent(QStringLiteral("linkOffer")) || fresh->hasEnded(); },
                              startTimeout));
        const QString qr = eventValue(*fresh, QStringLiteral("linkOffer"), QStringLiteral("qr"));
        ASSERT_FALSE(qr.isEmpty());
        auto owner = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("ann-link"));
        owner->start(probeArguments(QStringLiteral("ann")) << QStringLiteral("link") << qr);
        ASSERT_TRUE(waitUntil([&] { return owner->runHasEvent(QStringLiteral("linkCode")) || owner->hasEnded(); },
                              startTimeout));
        ASSERT_TRUE(waitUntil([&] { return fresh->runHasEvent(QStringLiteral("linkCode")) || fresh->hasEnded(); },
                              startTimeout));
        EXPECT_EQ(eventValue(*fresh, QStringLiteral("linkCode"), QStringLiteral("code")),
                  eventValue(*owner, QStringLiteral("linkCode"), QStringLiteral("code")));
        // Confirms the code on the existing device, as a user would by typing it and pressing
        // Enter. The kill is timed from this moment, so it falls into the work that follows.
        owner->write(eventValue(*fresh, QStringLiteral("linkCode"), QStringLiteral("code")).toUtf8() + '\n');
        if (attempt < killedLinks) {
            const bool atNewDevice = std::bernoulli_distribution(0.5)(random);
            killSoon(atNewDevice ? *fresh : *owner, 400);
            // One side was killed by killSoon(). Both are ended here so that the survivor does not
            // run on into the next attempt with the same data.
            fresh->kill();
            owner->kill();
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return fresh->hasEnded() && owner->hasEnded(); }, drainTimeout));
        ASSERT_EQ(owner->exitCode(), 0);
        ASSERT_EQ(fresh->exitCode(), 0);
        // The linked device has to belong to Ann's account and not to a new one.
        EXPECT_EQ(eventValue(*fresh, QStringLiteral("linked"), QStringLiteral("userId")), annID);
    }

    // A change on one device; the other's sync rounds are killed twice, then one completes.
    auto pin = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("ann-pin"));
    // Pinned after the link was complete, so the laptop cannot have it from the link. Finding it
    // there at the end shows that a sync round brought it.
    pin->start(probeArguments(QStringLiteral("ann")) << QStringLiteral("pin") << bobID);
    ASSERT_TRUE(waitUntil([&] { return pin->hasEnded(); }, drainTimeout));
    ASSERT_EQ(pin->exitCode(), 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto sync = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("laptop-sync"));
        sync->start(probeArguments(QStringLiteral("laptop")) << QStringLiteral("sync"));
        if (attempt < 2) {
            // The delay starts at 0 ms, so the kill may hit the start of the process as well as
            // the middle of a round.
            killSoon(*sync, 600);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return sync->hasEnded(); }, drainTimeout));
        ASSERT_EQ(sync->exitCode(), 0);
    }
    server->kill();

    const ConversationID conversation = Conversation::directID(UserID::fromHex(annID), UserID::fromHex(bobID));
    const StoreContents ann = readStore(QStringLiteral("ann"), conversation);
    const StoreContents laptop = readStore(QStringLiteral("laptop"), conversation);
    for (const StoreContents* contents : {&ann, &laptop}) {
        EXPECT_TRUE(contents->cipherProblems.empty());
        EXPECT_EQ(contents->integrity, std::vector<QString>{QStringLiteral("ok")});
    }
    // Exactly h-1, h-2 and h-3: the killed links neither lost a text nor stored one twice.
    EXPECT_EQ(laptop.messages.size(), 3u);
    EXPECT_TRUE(laptop.pinned);
}

TEST_F(CrashConsistencyEndToEndTest, FileTransfersKilledMidwayLoseNothingCommittedAndLeaveNoPlaintextBehind)
{
    ASSERT_TRUE(startServer());
    const QString annID = registerProbe(QStringLiteral("ann"), QStringLiteral("ann"));
    bobID = registerProbe(QStringLiteral("bob"), QStringLiteral("bob"));
    ASSERT_FALSE(annID.isEmpty());
    auto before = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("ann-before"));
    before->start(probeArguments(QStringLiteral("ann")) << QStringLiteral("send") << bobID << QStringLiteral("before"));
    ASSERT_TRUE(waitUntil([&] { return before->hasEnded(); }, drainTimeout));
    ASSERT_EQ(before->exitCode(), 0);

    // A file big enough that sealing and uploading take a while; its first bytes mark copies.
    QByteArray content;
    // Drawn from the seeded generator, so the same seed gives the same content. The draws also
    // come before those for the kill delays of this test.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 24 * 1048576; ++i)
        content.append(char(byte(random)));
    const QString file = root.filePath(QStringLiteral("big.bin"));
    {
        // The block closes the file, which writes out what is still buffered before a probe reads
        // it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(content) == content.size());
    }

    // Two uploads killed at a random moment, the third runs to its end.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        auto upload = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("ann-file"));
        // Every attempt sends the file as a new message. What a killed attempt left behind may
        // still be delivered by a later process, so the final number of files is not fixed.
        upload->start(probeArguments(QStringLiteral("ann")) << QStringLiteral("send-file") << bobID << file);
        if (attempt < 2) {
            killSoon(*upload, 1500);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return upload->hasEnded(); }, transferTimeout));
        ASSERT_EQ(upload->exitCode(), 0);
    }

    // Two downloads killed at a random moment. Then a last text, sent after everything else,
    // tells the third when it has it all: it runs until then and until it saved every file it got.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt == 2) {
            auto marker = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("ann-end"));
            marker->start(probeArguments(QStringLiteral("ann")) << QStringLiteral("send") << bobID << endMarker);
            ASSERT_TRUE(waitUntil([&] { return marker->hasEnded(); }, drainTimeout));
            ASSERT_EQ(marker->exitCode(), 0);
        }
        // A new object for each attempt, but the same data folder, so a download that was cut off
        // is met again by the next run. startReceiver() works on this member.
        receiver = process(QStringLiteral(TESSARIN_PROBE_PATH), QStringLiteral("bob"));
        startReceiver();
        if (attempt < 2) {
            // Waiting for "ready" places the kill after the start-up, where the downloads are.
            ASSERT_TRUE(waitUntil([&] { return receiver->runHasEvent(QStringLiteral("ready")) || receiver->hasEnded(); },
                                  startTimeout));
            killSoon(*receiver, 1500);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return receivedAllAndSaved(*receiver) || receiver->hasEnded(); }, transferTimeout));
        // The wait above also ends if the listener exits. This turns such an exit into a failure,
        // since the listener is expected to run until it is killed.
        ASSERT_FALSE(receiver->hasEnded());
    }
    receiver->kill();
    server->kill();

    const ConversationID conversation = Conversation::directID(UserID::fromHex(annID), UserID::fromHex(bobID));
    const StoreContents ann = readStore(QStringLiteral("ann"), conversation);
    const StoreContents bob = readStore(QStringLiteral("bob"), conversation);
    for (const StoreContents* contents : {&ann, &bob}) {
        EXPECT_TRUE(contents->cipherProblems.empty());
        EXPECT_EQ(contents->integrity, std::vector<QString>{QStringLiteral("ok")});
    }
    const auto hasText = [](const StoreContents& contents, const QString& text) {
        // The body is optional, and a message without one compares unequal to any text.
        return std::any_of(contents.messages.begin(), contents.messages.end(),
                           [&](const MessageRecord& m) { return m.body == text; });
    };
    EXPECT_TRUE(hasText(ann, QStringLiteral("before")));
    EXPECT_TRUE(hasText(bob, QStringLiteral("before")));
    const auto fileMessages = [](const StoreContents& contents) {
        return std::count_if(contents.messages.begin(), contents.messages.end(),
                             [](const MessageRecord& m) { return m.kind == QLatin1String("file"); });
    };
    // At least the third upload was completed. How many of the killed ones got through depends on
    // the moment, so Bob's count is compared with the files that Ann's store holds as sent: if one
    // killed upload was finished later, both must be 2.
    EXPECT_GE(fileMessages(bob), 1);
    EXPECT_EQ(fileMessages(bob), std::count_if(ann.messages.begin(), ann.messages.end(), [](const MessageRecord& m) {
                  return m.kind == QLatin1String("file") && m.state == MessageState::sent;
              }));

    // Plaintext of the file only as the vault's own kept copies, never in scratch or elsewhere.
    const QByteArray mark = content.left(4096);
    for (const QString& instance : {QStringLiteral("ann"), QStringLiteral("bob")}) {
        const QString vaultFiles = root.filePath(instance + QStringLiteral("/Attachments"));
        // Hidden entries are included because the name of the scratch folder begins with a dot.
        // The original file lies beside the instance folders and is therefore not found by this
        // search.
        QDirIterator it(root.filePath(instance), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A file shorter than the mark gives a shorter read and cannot match, so only files
            // that begin with the same 4096 random bytes go on to the check.
            QFile candidate(path);
            if (!candidate.open(QIODevice::ReadOnly) || candidate.read(mark.size()) != mark)
                continue;
            // Both conditions are needed, because a path such as ann/Attachments/.scratch/x begins
            // with the vault's folder and still counts as a leftover.
            EXPECT_TRUE(path.startsWith(vaultFiles) && !path.contains(QStringLiteral("/.scratch/")))
                << "plaintext left at " << path.toStdString();
        }
    }
}

} // namespace
} // namespace tessarin
