// Prints the blob codec's throughput next to raw ChaCha20-Poly1305 on the same bytes, and the
// time to seal one message for 1, 16 and 256 devices. A plain timing program, not a test.
// Usage: crypto_bench [scratch folder]
#include "Platform/Crypto/ChaChaPoly.h"
#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Crypto/SecureRandom.h"
#include "TessarinCore/Crypto/Attachment.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/Proto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace tessarin;

namespace {

constexpr qint64 fileSize = 128LL * 1024 * 1024;
// Other work on the machine slows the codec's threads more than the one-thread raw loop, so
// the best of several interleaved rounds stands for an idle machine; the median shows the rest.
constexpr int rounds = 9;
constexpr int messageRounds = 3;

double mibPerSecond(qint64 bytes, qint64 nanoseconds) { return double(bytes) / (1024.0 * 1024.0) / (double(nanoseconds) / 1e9); }

qint64 processCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One timed piece of work: the wall time of every round, and the processor time of all its
// threads in its fastest round. `prepare` runs before each round, outside the clock.
struct Timing {
    Timing(const char* name, std::function<void()> prepare, std::function<void()> work)
        : name(name), prepare(std::move(prepare)), work(std::move(work))
    {
    }

    const char* name;
    std::function<void()> prepare;
    std::function<void()> work;
    std::vector<qint64> elapsed;
    qint64 cpu = 0;

    void runOnce()
    {
        if (prepare)
            prepare();
        const qint64 cpuBefore = processCpuNanoseconds();
        QElapsedTimer timer;
        timer.start();
        work();
        const qint64 took = timer.nsecsElapsed();
        if (elapsed.empty() || took < fastest())
            cpu = processCpuNanoseconds() - cpuBefore;
        elapsed.push_back(took);
    }
    qint64 fastest() const { return *std::min_element(elapsed.begin(), elapsed.end()); }
    qint64 median() const
    {
        std::vector<qint64> sorted = elapsed;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

// Best of a few rounds, in nanoseconds.
template <typename Work>
qint64 best(Work work)
{
    qint64 fastest = -1;
    for (int i = 0; i < messageRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        const qint64 elapsed = timer.nsecsElapsed();
        if (fastest < 0 || elapsed < fastest)
            fastest = elapsed;
    }
    return fastest;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void blobThroughput(const QString& parent)
{
    QTemporaryDir scratch(parent + QStringLiteral("/tessarin-crypto-bench-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch folder in %s\n", qPrintable(parent));
        return;
    }
    const QString folder = scratch.path();
    const QByteArray plain = crypto::randomBytes(fileSize);
    const QDir dir(folder);
    const QString source = dir.filePath(QStringLiteral("plain"));
    const QString blob = dir.filePath(QStringLiteral("blob"));
    const QString opened = dir.filePath(QStringLiteral("opened"));
    const QString copy = dir.filePath(QStringLiteral("copy"));
    if (!writeFile(source, plain)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return;
    }

    // The AEAD alone, as the codec calls it: the same bytes in the same chunks with the same
    // nonces and associated data, from memory into one reused buffer, on one thread.
    const auto key = crypto::SymmetricKey::random();
    const QByteArray prefix = crypto::randomBytes(4);
    const QByteArray blobID = BlobID::random().toByteArray();
    const auto total = std::uint32_t(fileSize / Proto::blobChunkSize);
    QByteArray out(Proto::blobChunkSize + Proto::tagSize, Qt::Uninitialized);
    Timing raw{"raw ChaCha20-Poly1305 (libsodium, memory, 1 thread)", {}, [&] {
                   for (std::uint32_t index = 0; index < total; ++index)
                       crypto::ChaChaPoly::sealInto(
                           out.data(), key.bytes(), Attachment::chunkNonce(prefix, index),
                           QByteArrayView(plain.constData() + qint64(index) * Proto::blobChunkSize, Proto::blobChunkSize),
                           Attachment::chunkAAD(blobID, index, total));
               }};

    // The file system's own ceiling: copying the same file in the same chunks, nothing else.
    Timing fileCopy{"plain file copy, same chunks (I/O ceiling)", [&] { QFile::remove(copy); }, [&] {
                        QFile in(source), out(copy);
                        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
                            return;
                        QByteArray buffer(Proto::blobChunkSize, Qt::Uninitialized);
                        for (qint64 got; (got = in.read(buffer.data(), buffer.size())) > 0;)
                            out.write(buffer.constData(), got);
                    }};

    // Every round writes a new file, as callers do; removing the previous round's file happens
    // outside the clock, as it does for the copy.
    BlobCodec::Sealed sealed = BlobCodec::seal(source, blob, Proto::blobChunkSize);
    Timing seal{"BlobCodec.seal (with SHA-256 and I/O)", [&] { QFile::remove(blob); },
                [&] { sealed = BlobCodec::seal(source, blob, Proto::blobChunkSize); }};
    Timing open{"BlobCodec.open", [&] { QFile::remove(opened); }, [&] {
                    BlobCodec::open(blob, opened, sealed.blobID, sealed.key, sealed.noncePrefix, sealed.chunkSize,
                                    sealed.chunks);
                }};
    Timing verify{"BlobCodec.verifyHash", {}, [&] { BlobCodec::verifyHash(blob, sealed.sha256); }};

    // Rounds interleave the candidates, so that a busy moment of the machine hits them alike.
    Timing* timings[] = {&raw, &fileCopy, &seal, &open, &verify};
    for (int round = 0; round < rounds; ++round)
        for (Timing* timing : timings)
            timing->runOnce();

    std::printf("blob codec on %lld MiB, file to file in %s (%s), %d interleaved rounds:\n", fileSize >> 20,
                qPrintable(parent), QStorageInfo(folder).fileSystemType().constData(), rounds);
    std::printf("  %-52s %17s  %17s  %s\n", "", "best MiB/s, of raw", "median, of raw", "cpu time / raw's");
    for (const Timing* timing : timings)
        std::printf("  %-52s %9.1f  %6.2f  %8.1f  %6.2f  %6.2f\n", timing->name, mibPerSecond(fileSize, timing->fastest()),
                    double(raw.fastest()) / double(timing->fastest()), mibPerSecond(fileSize, timing->median()),
                    double(raw.median()) / double(timing->median()), double(timing->cpu) / double(raw.cpu));
}

void messageSealing()
{
    const QByteArray header = QByteArray(Proto::headerSize, 1);
    const QByteArray payload = crypto::randomBytes(1024);
    const auto identitySigning = crypto::Ed25519PrivateKey::generate();
    const auto identityAgreement = crypto::X25519PrivateKey::generate();
    struct Device {
        DeviceID id = DeviceID::random();
        crypto::X25519PublicKey prekey = crypto::X25519PrivateKey::generate().publicKey();
    };
    std::printf("sealing one 1 KiB message (body, signature, one wrap per device):\n");
    for (int count : {1, 16, 256}) {
        const std::vector<Device> devices(static_cast<size_t>(count));
        const int repeats = count == 256 ? 20 : 200;
        const qint64 elapsed = best([&] {
            for (int r = 0; r < repeats; ++r) {
                const auto messageKey = crypto::SymmetricKey::random();
                const auto ephemeral = crypto::X25519PrivateKey::generate();
                const QByteArray body = MessageCrypto::sealBody(messageKey, header, payload);
                const QByteArray signature = MessageCrypto::sign(header, body, identitySigning);
                for (const Device& device : devices)
                    MessageCrypto::wrap(messageKey, ephemeral, identityAgreement, device.prekey, header, device.id, 1);
            }
        });
        std::printf("  %3d device(s): %9.3f ms per message\n", count, double(elapsed) / repeats / 1e6);
    }
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    // The codec's files go through the page cache either way; a memory file system and the
    // disk's differ in what a write costs, so both are shown. The disk folder is the one named
    // on the command line, else the current folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString memory = !runtime.isEmpty() ? runtime : QStringLiteral("/dev/shm");
    if (QFileInfo(memory).isWritable())
        blobThroughput(memory);
    blobThroughput(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    messageSealing();
    return 0;
}
