// Main-thread stretches while a large file goes from one account to another through the loopback
// reference server: the sender sealing and uploading it, then the receiver downloading and opening
// it (files download on their own). Both sessions run on the main thread, as the application's
// session does; the server runs on a thread of its own. A timing program, not a test.
//
//     transfer_stall_bench [MiB] [runs]
//
// For each phase: the main thread's longest gap between turns of its event loop and its work.

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Session/SessionEvent.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "bench/support/BenchAccount.h"
#include "bench/support/BenchLoop.h"
#include "bench/support/CoreSteal.h"
#include "bench/support/MainThreadPhase.h"
#include "bench/support/ServerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

using namespace tessarin;

namespace {

// An account and what its events told.
struct Client : bench::BenchAccount {
    using BenchAccount::BenchAccount;
    bool connected = false;
    std::optional<MessageRecord> received;
};

// Parameters, not captures: the coroutine outlives the call that made it.
QCoro::Task<void> watchEvents(std::shared_ptr<SessionEventStream> stream, Client* client)
{
    while (const std::optional<SessionEvent> event = co_await stream->next()) {
        if (const auto* state = std::get_if<SessionEvents::ConnectionState>(&*event))
            client->connected = ChatSession::isConnected(state->state);
        else if (const auto* message = std::get_if<SessionEvents::MessageReceived>(&*event))
            client->received = message->record;
    }
}

std::unique_ptr<Client> signedIn(const QString& folder, const QString& server, const QString& name)
{
    auto client = std::make_unique<Client>(folder, server);
    bench::awaitTask(client->session.registerAccount(QStringLiteral("invite"), name, QUrl(server)));
    bench::awaitTask(client->session.login());
    return client;
}

void writeRandomFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
    const int runs = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    QTemporaryDir folder;
    bench::ServerThread server;
    const QString base = server.baseUrl();

    auto ann = signedIn(folder.filePath(QStringLiteral("ann")), base, QStringLiteral("ann"));
    auto bob = signedIn(folder.filePath(QStringLiteral("bob")), base, QStringLiteral("bob"));
    const QCoro::Task<void> annEvents = watchEvents(ann->session.events(), ann.get());
    const QCoro::Task<void> bobEvents = watchEvents(bob->session.events(), bob.get());
    bench::awaitTask(ann->session.connect());
    bench::awaitTask(bob->session.connect());
    if (!bench::waitUntil([&] { return ann->connected && bob->connected; }))
        qFatal("the sessions did not connect");

    const QString file = folder.filePath(QStringLiteral("archive.bin"));
    writeRandomFile(file, mib << 20);

    bench::MainThreadPhase idle;
    idle.start();
    bench::waitUntil([] { return false; }, 1000, bench::Waiting::sleeping);
    std::printf("a %lld MiB file, ann to bob, %d runs\n", static_cast<long long>(mib), runs);
    idle.stop("idle (1 s)");

    const bench::CoreTicks ticksAtStart = bench::readCoreTicks();
    for (int run = 0; run < runs; ++run) {
        bob->received.reset();
        int progressCalls = 0;
        bench::MainThreadPhase sending;
        sending.start();
        bench::awaitTask(ann->session.attachments().sendFile(file, bob->session.currentIdentity()->userID,
                                                             MessagePayload::Kind::file, std::nullopt,
                                                             [&](qint64, qint64) { ++progressCalls; }),
                          bench::Waiting::sleeping);
        sending.stop("seal and upload");

        bench::MainThreadPhase receiving;
        receiving.start();
        if (!bench::waitUntil([&] { return bob->received.has_value(); }, 120000, bench::Waiting::sleeping))
            qFatal("the message did not arrive");
        const BlobID blob = BlobID::fromHex(MessagePayload::decode(*bob->received->payload).att->first().blobId);
        // Looked at every 50 ms, not at every turn: the look is a read of the store.
        bool ready = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            const std::optional<AttachmentRecord> record = bob->store.fetchAttachment(blob);
            ready = record && record->state == AttachmentState::ready;
        });
        look.start(50);
        if (!bench::waitUntil([&] { return ready; }, 600000, bench::Waiting::sleeping))
            qFatal("the file was not downloaded");
        receiving.stop("receive, download and open");
        std::printf("  (%d progress reports)\n", progressCalls);
    }
    std::printf("the host took %.0f %% of the busy time of the bench's cores (steal time; about 0 on a quiet host)\n",
                100.0 * (bench::readCoreTicks() - ticksAtStart).stolenShare());
    bench::awaitTask(ann->session.shutdown());
    bench::awaitTask(bob->session.shutdown());
    return 0;
}
