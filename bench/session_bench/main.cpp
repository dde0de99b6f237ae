// Receive-pipeline throughput: 10,000 sealed texts from one peer are received by a session
// (signature check, unwrap, open, decode, store) into a database file on disk, next to the
// cost of the same crypto alone. The pipeline runs twice on fresh messages: in bursts, as the
// connection pump hands over deliveries that arrive together (a backlog), and one delivery at
// a time, where every message waits for its own commit. Beside them: the primitives a message
// cannot do without (one Ed25519 verification and the X25519 agreements of its wrap, straight
// from libsodium) and the store's commit of the same messages in bursts, alone.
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
#include "tests/support/PinnedSender.h"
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

#include <sodium.h>
#include <sys/vfs.h>

#include <algorithm>
#include <ctime>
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

// CPU time of the calling thread: what the receiving thread itself spends, openings it does
// included.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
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

    KeyStore keys(std::make_shared<MemoryKeychainBackend>(), QStringLiteral("bench.keys"));
    ChatStore store(folder.filePath(QStringLiteral("chat.db")));
    test::installWithPinnedSender(keys, store, recipient, sender);

    APIClient api(APIClient::Configuration{QUrl(QStringLiteral("http://127.0.0.1:9")), 5});
    ChatSession session(api, store, keys, AttachmentVault(folder.filePath(QStringLiteral("Attachments"))),
                        Proto::Platform::macOS);
    if (!await(session.restore()))
        return 1;

    const std::vector<Envelope> envelopes = sealAll(sender, recipient);

    // The sender's public keys as the recipient holds them: stored, not derived per message.
    const QByteArray senderSigningKey = sender.ikSig.publicKey().raw();
    const crypto::X25519PublicKey senderAgreementKey = sender.ikDh.publicKey();
    QElapsedTimer timer;
    timer.start();
    for (const Envelope& envelope : envelopes) {
        const auto senderKey = crypto::Ed25519PublicKey::fromRaw(senderSigningKey);
        if (!MessageCrypto::verify(envelope.sig, envelope.hdr, envelope.ct, senderKey))
            return 2;
        const MessageHeader header = MessageHeader::parse(envelope.hdr);
        const crypto::SymmetricKey key = MessageCrypto::unwrap(
            *envelope.wrap(recipient.deviceID), recipient.spk, crypto::X25519PublicKey::fromRaw(header.senderEphemeralPub),
            senderAgreementKey, envelope.hdr, recipient.deviceID, recipient.spkID);
        MessageCrypto::openBody(key, envelope.hdr, envelope.ct);
    }
    const double cryptoSeconds = timer.nsecsElapsed() / 1e9;
    double floorSeconds = 0;

    // The floor: per message one signature check and the wrap's two agreements (the sender's
    // ephemeral key and its identity key with this device's prekey), nothing around them.
    {
        std::vector<QByteArray> inputs;
        inputs.reserve(envelopes.size());
        for (const Envelope& envelope : envelopes)
            inputs.push_back(MessageCrypto::signingInput(envelope.hdr, envelope.ct));
        const QByteArray prekey = recipient.spk.raw();
        const QByteArray& identityKey = senderSigningKey;
        const QByteArray agreementKey = senderAgreementKey.raw();
        unsigned char shared[32];
        timer.restart();
        for (size_t i = 0; i < envelopes.size(); ++i) {
            const Envelope& envelope = envelopes[i];
            const QByteArray ephemeral = MessageHeader::parse(envelope.hdr).senderEphemeralPub;
            bool ok = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(envelope.sig.constData()),
                                                  reinterpret_cast<const unsigned char*>(inputs[i].constData()),
                                                  size_t(inputs[i].size()),
                                                  reinterpret_cast<const unsigned char*>(identityKey.constData()))
                == 0;
            for (const QByteArray* peer : {&ephemeral, &agreementKey})
                ok = ok
                    && crypto_scalarmult(shared, reinterpret_cast<const unsigned char*>(prekey.constData()),
                                         reinterpret_cast<const unsigned char*>(peer->constData()))
                        == 0;
            if (!ok)
                return 2;
        }
        floorSeconds = timer.nsecsElapsed() / 1e9;
        sodium_memzero(shared, sizeof shared);
    }

    test::MainThreadStallMeter idle;
    idle.start();
    QEventLoop idleLoop;
    QTimer::singleShot(1000, &idleLoop, &QEventLoop::quit);
    idleLoop.exec();
    idle.stop();

    qint64 sequence = 0;
    test::MainThreadStallMeter stalls;
    const std::clock_t burstCpuStart = std::clock();
    const double burstThreadStart = threadCpuSeconds();
    timer.restart();
    stalls.start();
    // As the connection's pump hands a backlog over: a burst, then the next one whenever the
    // last delivery of the one before is taken in.
    size_t handedOver = 0;
    auto nextBurst = [&] {
        QList<Frame::Deliver> burst;
        for (; handedOver < envelopes.size() && burst.size() < ReceiveBatch::capacity; ++handedOver)
            burst.append(Frame::Deliver{++sequence, envelopes[handedOver]});
        return burst;
    };
    await(session.receiveBatch(nextBurst(), nextBurst));
    stalls.stop();
    const double burstSeconds = timer.nsecsElapsed() / 1e9;
    const double burstCpuSeconds = double(std::clock() - burstCpuStart) / CLOCKS_PER_SEC;
    const double burstThreadSeconds = threadCpuSeconds() - burstThreadStart;

    const std::vector<Envelope> singles = sealAll(sender, recipient);
    timer.restart();
    for (const Envelope& envelope : singles)
        await(session.receive(envelope, ++sequence));
    const double singleSeconds = timer.nsecsElapsed() / 1e9;

    // The store alone: the messages the bursts stored, under new ids, committed in bursts from
    // this thread.
    std::vector<IncomingMessage> incoming;
    incoming.reserve(messageCount);
    const ConversationID conversation = Conversation::directID(sender.userID, recipient.userID);
    for (MessageRecord& record : store.fetchMessagesBefore(conversation, std::nullopt, 2 * messageCount)) {
        record.msgID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(record.sentAt, Qt::UTC));
        record.envID = ++sequence;
        incoming.push_back({record, true, record.body, ConversationKind::direct, sender.userID});
        if (incoming.size() == messageCount)
            break;
    }
    std::reverse(incoming.begin(), incoming.end());
    timer.restart();
    for (size_t first = 0; first < incoming.size(); first += ReceiveBatch::capacity) {
        const std::vector<IncomingMessage> burst(
            incoming.begin() + qsizetype(first),
            incoming.begin() + qsizetype(std::min(incoming.size(), first + ReceiveBatch::capacity)));
        store.insertIncomingMessages(burst);
    }
    const double storeSeconds = timer.nsecsElapsed() / 1e9;

    const qint64 stored = store.counts().messages;
    const auto rate = [](double seconds) { return qRound(messageCount / seconds); };
    const auto ratio = [&](double seconds) { return QString::number(cryptoSeconds / seconds, 'f', 2); };
    out << "messages:                        " << messageCount << " per run (stored " << stored << " in all)\n";
    out << "database:                        " << folder.path() << " (" << fileSystem << ")\n";
    const auto micros = [](double seconds) { return QString::number(seconds * 1e6 / messageCount, 'f', 1); };
    out << "crypto only:                     " << rate(cryptoSeconds) << " messages/s, " << micros(cryptoSeconds)
        << " us a message, " << QString::number(cryptoSeconds / floorSeconds, 'f', 2)
        << " of the primitive floor (goal: at most 1.30)\n";
    out << "primitive floor:                 " << micros(floorSeconds)
        << " us a message (one Ed25519 verification, two X25519 agreements; libsodium)\n";
    out << "store commit alone, bursts of " << ReceiveBatch::capacity << ": " << rate(storeSeconds)
        << " messages/s, " << micros(storeSeconds) << " us a message\n";
    out << "receive pipeline, bursts of " << ReceiveBatch::capacity << ": " << rate(burstSeconds)
        << " messages/s, " << ratio(burstSeconds) << " of crypto only (goal on four cores: at least 2.00)\n";
    out << "  CPU time of the process during the bursts: " << micros(burstCpuSeconds) << " us a message, "
        << QString::number(burstCpuSeconds / burstSeconds, 'f', 2) << " cores busy on average; the receiving thread "
        << micros(burstThreadSeconds) << " us a message (" << QString::number(100 * burstThreadSeconds / burstSeconds, 'f', 0)
        << " % of the time)\n";
    out << "longest main-thread stall during the bursts: " << QString::number(stalls.longestWorkMillis(), 'f', 1)
        << " ms of work between event-loop turns (goal: under 8 ms); " << QString::number(stalls.longestMillis(), 'f', 1)
        << " ms wall, scheduling included (an idle loop here: " << QString::number(idle.longestMillis(), 'f', 1)
        << " ms)\n";
    out << "receive pipeline, one at a time: " << rate(singleSeconds) << " messages/s, " << ratio(singleSeconds)
        << " of crypto only\n";
    await(session.shutdown());
    return stored == 3 * messageCount ? 0 : 3;
}
