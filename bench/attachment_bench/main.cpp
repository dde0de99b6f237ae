// Attachment send throughput: sealing a file into a blob and uploading it to the loopback
// reference server, against sealing alone. Prints MiB/s per file size (best of the runs).

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/RunTask.h"
#include "tools/testserver/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>

using namespace tessarin;

namespace {

// Serves both as the chunk size for sealing and as the block size for writing test files. It must
// stay a multiple of 4, because the random fill works in whole 32-bit words.
constexpr qint64 chunkSize = 1048576;
constexpr int runs = 3;

// Writes exactly `size` random bytes and returns the path, so that the call can stand where the
// path is needed.
QString writeRandomFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(chunkSize, Qt::Uninitialized);
    // `written` advances by whole blocks and only the write is trimmed: for 2.5 MiB the third
    // round writes 0.5 MiB, and the count of 3 MiB ends the loop.
    for (qint64 written = 0; written < size; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
    return path;
}

double mibPerSecond(qint64 bytes, qint64 nanoseconds)
{
    // 16 MiB in half a second gives 16 / 0.5 = 32. The lower bound of 1 ns prevents a division by
    // zero.
    return (double(bytes) / 1048576.0) / (double(std::max<qint64>(nanoseconds, 1)) / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Locals are destroyed in reverse order, so the session, client and store are gone before this
    // folder, which holds their database and attachments, is removed.
    QTemporaryDir folder;
    testserver::TestServer server{testserver::ServerOptions{}};
    if (!server.listen())
        qFatal("the reference server did not start");

    KeyStore keys(std::make_shared<MemoryKeychainBackend>(), QStringLiteral("bench.keys"));
    ChatStore store(folder.filePath(QStringLiteral("chat.db")));
    APIClient api(APIClient::Configuration{QUrl(server.baseUrl()), 120});
    ChatSession session(api, store, keys, AttachmentVault(folder.filePath(QStringLiteral("Attachments"))),
                        Proto::Platform::macOS);
    test::runTask(session.registerAccount(QStringLiteral("invite"), QStringLiteral("bench"), QUrl(server.baseUrl())));
    test::runTask(session.login());

    out << "attachment send throughput, MiB/s (best of " << runs << "; loopback reference server)\n";
    out << "size      seal alone   seal+upload   ratio\n";
    for (const qint64 size : {qint64(1) << 20, qint64(16) << 20, qint64(64) << 20}) {
        const QString plain = writeRandomFile(folder.filePath(QStringLiteral("plain-%1").arg(size)), size);
        // Starts at the largest value so that the first run replaces it.
        qint64 bestSeal = std::numeric_limits<qint64>::max();
        qint64 bestSend = std::numeric_limits<qint64>::max();
        for (int run = 0; run < runs; ++run) {
            const QString sealedPath = folder.filePath(QStringLiteral("sealed-%1-%2").arg(size).arg(run));
            QElapsedTimer timer;
            timer.start();
            BlobCodec::seal(plain, sealedPath, chunkSize);
            bestSeal = std::min(bestSeal, timer.nsecsElapsed());
            // Deleted after the time is taken, so the removal is not measured, and the next seal
            // starts without an old file at this path.
            QFile::remove(sealedPath);

            timer.restart();
            // Seals again inside the timed part, so the second figure covers the whole send; the
            // upload uses the blob ID and hash of this very seal.
            const BlobCodec::Sealed sealed = BlobCodec::seal(plain, sealedPath, chunkSize);
            test::runTask(api.uploadBlob(sealed.blobID, sealedPath, APIClient::BlobKind::attachment, sealed.sha256),
                          std::chrono::minutes(5));
            bestSend = std::min(bestSend, timer.nsecsElapsed());
            QFile::remove(sealedPath);
        }
        const double seal = mibPerSecond(size, bestSeal);
        const double send = mibPerSecond(size, bestSend);
        // The ratio divides two speeds: 0.25 means that sealing with upload takes four times as
        // long as sealing alone. The shift by 20 turns bytes into MiB, 67108864 into 64.
        out << QStringLiteral("%1 MiB").arg(size >> 20, 3).leftJustified(10) << QString::number(seal, 'f', 1).rightJustified(10)
            << QString::number(send, 'f', 1).rightJustified(14) << QString::number(send / seal, 'f', 2).rightJustified(8)
            << "\n";
        // Shows each row before the next, larger size begins.
        out.flush();
    }
    // Runs while the client, store and server that the session was set up with still exist.
    test::runTask(session.shutdown());
    return 0;
}
