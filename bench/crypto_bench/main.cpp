// Prints the blob codec's throughput next to raw ChaCha20-Poly1305 on the same bytes, and the
// time to seal one message for 1, 16 and 256 devices. A plain timing program, not a test.
#include "Platform/Crypto/SecureRandom.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/Proto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sodium.h>

#include <cstdio>
#include <vector>

using namespace tessarin;

namespace {

constexpr qint64 fileSize = 128LL * 1024 * 1024;
constexpr int rounds = 3;

double mibPerSecond(qint64 bytes, qint64 nanoseconds) { return double(bytes) / (1024.0 * 1024.0) / (double(nanoseconds) / 1e9); }

// Best of a few rounds, in nanoseconds.
template <typename Work>
qint64 best(Work work)
{
    qint64 fastest = -1;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        const qint64 elapsed = timer.nsecsElapsed();
        if (fastest < 0 || elapsed < fastest)
            fastest = elapsed;
    }
    return fastest;
}

void blobThroughput(const QTemporaryDir& dir)
{
    const QByteArray plain = crypto::randomBytes(fileSize);
    const QString source = dir.filePath(QStringLiteral("plain"));
    const QString blob = dir.filePath(QStringLiteral("blob"));
    const QString opened = dir.filePath(QStringLiteral("opened"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(plain) != plain.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
            return;
        }
    }

    // Raw AEAD over the same bytes, in the same 1 MiB chunks, in memory.
    const QByteArray key = crypto::randomBytes(32);
    std::vector<unsigned char> out(Proto::blobChunkSize + 16);
    unsigned char nonce[12] = {};
    const qint64 raw = best([&] {
        for (qint64 offset = 0; offset < plain.size(); offset += Proto::blobChunkSize) {
            unsigned long long written = 0;
            crypto_aead_chacha20poly1305_ietf_encrypt(out.data(), &written,
                                                      reinterpret_cast<const unsigned char*>(plain.constData()) + offset,
                                                      Proto::blobChunkSize, nullptr, 0, nullptr, nonce,
                                                      reinterpret_cast<const unsigned char*>(key.constData()));
        }
    });

    BlobCodec::Sealed sealed;
    // The file system's own ceiling: copying the same file in the same chunks, nothing else.
    const QString copy = dir.filePath(QStringLiteral("copy"));
    const qint64 copyTime = best([&] {
        QFile::remove(copy);
        QFile in(source), out(copy);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return;
        QByteArray buffer(Proto::blobChunkSize, Qt::Uninitialized);
        for (qint64 got; (got = in.read(buffer.data(), buffer.size())) > 0;)
            out.write(buffer.constData(), got);
    });

    // Each round writes a new file, as callers do; replacing the previous round's file would
    // time the file system's truncation too.
    const qint64 seal = best([&] {
        QFile::remove(blob);
        sealed = BlobCodec::seal(source, blob, Proto::blobChunkSize);
    });
    const qint64 open = best([&] {
        QFile::remove(opened);
        BlobCodec::open(blob, opened, sealed.blobID, sealed.key, sealed.noncePrefix, sealed.chunkSize, sealed.chunks);
    });
    const qint64 verify = best([&] { BlobCodec::verifyHash(blob, sealed.sha256); });

    std::printf("blob codec on %lld MiB (best of %d, file to file in %s):\n", fileSize >> 20, rounds,
                qPrintable(dir.path()));
    std::printf("  raw ChaCha20-Poly1305 (libsodium, memory) %8.1f MiB/s\n", mibPerSecond(fileSize, raw));
    std::printf("  plain file copy, same chunks (disk ceiling) %6.1f MiB/s\n", mibPerSecond(fileSize, copyTime));
    std::printf("  BlobCodec.seal (with SHA-256 and I/O)     %8.1f MiB/s  = %.2f of raw\n", mibPerSecond(fileSize, seal),
                double(raw) / double(seal));
    std::printf("  BlobCodec.open                            %8.1f MiB/s  = %.2f of raw\n", mibPerSecond(fileSize, open),
                double(raw) / double(open));
    std::printf("  BlobCodec.verifyHash                      %8.1f MiB/s\n", mibPerSecond(fileSize, verify));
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
    QCoreApplication app(argc, argv);
    // A private scratch folder: the runtime folder when there is one, else the current folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QTemporaryDir dir((runtime.isEmpty() ? QDir::currentPath() : runtime) + QStringLiteral("/tessarin-crypto-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    blobThroughput(dir);
    messageSealing();
    return 0;
}
