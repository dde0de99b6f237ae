// Receive-pipeline throughput: 10,000 sealed texts from one peer are received by a session
// (signature check, unwrap, open, decode, store) into a database file on disk, next to the
// cost of the same crypto alone. The pipeline runs twice on fresh messages: in bursts, as the
// connection pump hands over deliveries that arrive together (a backlog), and one delivery at
// a time, where every message waits for its own commit.
//
// While the bursts run, a 1 ms timer on the main thread measures the longest time the event
// loop could not run it: the longest stall a window on that thread would show, as the thread's
// own work and in wall time. The same timer on an idle loop for a second first shows what the
// machine's scheduling alone adds to the wall time.
//
// Usage: session_bench [folder]   (default: the temporary directory; tmpfs is refused)

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Session/ReceiveBatch.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/MainThreadStallMeter.h"
#include "tests/support/SealedText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/vfs.h>

#include <vector>

using namespace tessarin;

namespace {

constexpr int messageCount = 10000;

Envelope seal(const LocalIdentity& sender, const LocalIdentity& recipient, int index)
{
    return Envelope::decode(test::sealedText(sender, recipient, QStringLiteral("message %1").arg(index)).encode());
}

template <typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    [](QCoro::Task<T> t, std::optional<T>& out, QEventLoop& l) -> QCoro::Task<void> {
        out = co_await std::move(t);
        l.quit();
    }(std::move(task), result, loop);
    if (!result)
        loop.exec();
    return *result;
}

void await(QCoro::Task<void> task)
{
    QEventLoop loop;
    bool done = false;
    [](QCoro::Task<void> t, bool& d, QEventLoop& l) -> QCoro::Task<void> {
        co_await std::move(t);
        d = true;
        l.quit();
    }(std::move(task), done, loop);
    if (!done)
        loop.exec();
}

// The file system the folder lies on, by name where it is a common one.
QString fileSystemOf(const QString& path)
{
    struct statfs info {};
    if (statfs(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("unknown");
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x01021994UL: return QStringLiteral("tmpfs");
    case 0xEF53UL: return QStringLiteral("ext4");
    case 0x58465342UL: return QStringLiteral("xfs");
    case 0x9123683EUL: return QStringLiteral("btrfs");
    case 0x794C7630UL: return QStringLiteral("overlayfs");
    default: return QStringLiteral("0x%1").arg(static_cast<unsigned long>(info.f_type), 0, 16);
    }
}

std::vector<Envelope> sealAll(const LocalIdentity& sender, const LocalIdentity& recipient)
{
    std::vector<Envelope> envelopes;
    envelopes.reserve(messageCount);
    for (int i = 0; i < messageCount; ++i)
        envelopes.push_back(seal(sender, recipient, i));
    return envelopes;
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir folder(QDir(base).filePath(QStringLiteral("session_bench-XXXXXX")));
    if (!folder.isValid()) {
        out << "cannot create a folder in " << base << "\n";
        return 4;
    }
    const QString fileSystem = fileSystemOf(folder.path());
    if (fileSystem == QStringLiteral("tmpfs")) {
        out << base << " is on tmpfs, which never syncs; give a folder on disk: session_bench <folder>\n";
        return 4;
    }
    const LocalIdentity sender = LocalIdentity::generate(QStringLiteral("ann"));
    const LocalIdentity recipient = LocalIdentity::generate(QStringLiteral("bob"));

    // The recipient's installation, as registration would leave it, with the sender pinned.
    KeyStore keys(std::make_shared<MemoryKeychainBackend>(), QStringLiteral("bench.keys"));
    await(recipient.save(keys));
    await(keys.savePrekeyIndex({recipient.spkID}, recipient.deviceID));
    ChatStore store(folder.filePath(QStringLiteral("chat.db")));
    store.open(LocalDatabaseKey::sqlcipherKeyHex(recipient.adk.bytes()));
    store.saveAccount(AccountRecord::make(recipient.userID, recipient.username, recipient.deviceID,
                                          QStringLiteral("http://127.0.0.1:9"), 0));
    store.pinContactIdentity(sender.userID, sender.username, sender.ikSig.publicKey().raw(),
                             sender.ikDh.publicKey().raw(), 1, QByteArray("head"), QDateTime::currentDateTimeUtc());
    PeerDeviceRecord device;
    device.deviceID = sender.deviceID;
    device.userID = sender.userID;
    device.platform = 2;
    store.replacePeerDevices(sender.userID, {device});
    store.close();

    APIClient api(APIClient::Configuration{QUrl(QStringLiteral("http://127.0.0.1:9")), 5});
    ChatSession session(api, store, keys, AttachmentVault(folder.filePath(QStringLiteral("Attachments"))),
                        Proto::Platform::macOS);
    if (!await(session.restore()))
        return 1;

    const std::vector<Envelope> envelopes = sealAll(sender, recipient);

    QElapsedTimer timer;
    timer.start();
    for (const Envelope& envelope : envelopes) {
        const auto senderKey = crypto::Ed25519PublicKey::fromRaw(sender.ikSig.publicKey().raw());
        if (!MessageCrypto::verify(envelope.sig, envelope.hdr, envelope.ct, senderKey))
            return 2;
        const MessageHeader header = MessageHeader::parse(envelope.hdr);
        const crypto::SymmetricKey key = MessageCrypto::unwrap(
            *envelope.wrap(recipient.deviceID), recipient.spk, crypto::X25519PublicKey::fromRaw(header.senderEphemeralPub),
            sender.ikDh.publicKey(), envelope.hdr, recipient.deviceID, recipient.spkID);
        MessageCrypto::openBody(key, envelope.hdr, envelope.ct);
    }
    const double cryptoSeconds = timer.nsecsElapsed() / 1e9;

    test::MainThreadStallMeter idle;
    idle.start();
    QEventLoop idleLoop;
    QTimer::singleShot(1000, &idleLoop, &QEventLoop::quit);
    idleLoop.exec();
    idle.stop();

    qint64 sequence = 0;
    test::MainThreadStallMeter stalls;
    timer.restart();
    stalls.start();
    for (size_t first = 0; first < envelopes.size(); first += ReceiveBatch::capacity) {
        QList<Frame::Deliver> burst;
        for (size_t i = first; i < std::min(envelopes.size(), first + ReceiveBatch::capacity); ++i)
            burst.append(Frame::Deliver{++sequence, envelopes[i]});
        await(session.receiveBatch(std::move(burst)));
    }
    stalls.stop();
    const double burstSeconds = timer.nsecsElapsed() / 1e9;

    const std::vector<Envelope> singles = sealAll(sender, recipient);
    timer.restart();
    for (const Envelope& envelope : singles)
        await(session.receive(envelope, ++sequence));
    const double singleSeconds = timer.nsecsElapsed() / 1e9;

    const qint64 stored = store.counts().messages;
    const auto rate = [](double seconds) { return qRound(messageCount / seconds); };
    const auto ratio = [&](double seconds) { return QString::number(cryptoSeconds / seconds, 'f', 2); };
    out << "messages:                        " << messageCount << " per run (stored " << stored << " in all)\n";
    out << "database:                        " << folder.path() << " (" << fileSystem << ")\n";
    out << "crypto only:                     " << rate(cryptoSeconds) << " messages/s\n";
    out << "receive pipeline, bursts of " << ReceiveBatch::capacity << ": " << rate(burstSeconds)
        << " messages/s, " << ratio(burstSeconds) << " of crypto only\n";
    out << "longest main-thread stall during the bursts: " << QString::number(stalls.longestWorkMillis(), 'f', 1)
        << " ms of work between event-loop turns (goal: under 8 ms); " << QString::number(stalls.longestMillis(), 'f', 1)
        << " ms wall, scheduling included (an idle loop here: " << QString::number(idle.longestMillis(), 'f', 1)
        << " ms)\n";
    out << "receive pipeline, one at a time: " << rate(singleSeconds) << " messages/s, " << ratio(singleSeconds)
        << " of crypto only\n";
    await(session.shutdown());
    return stored == 2 * messageCount ? 0 : 3;
}
