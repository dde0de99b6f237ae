/*
 * Turns a file into an encrypted blob and back, a chunk at a time, so file size does not decide
 * memory use. seal() writes a header and then the sealed chunks, hashing both on the way; open()
 * checks the header against the values it was given before it decrypts. Both run a ChunkPipeline
 * of a reader, an in-place cipher step and ordered sinks, and report problems by throwing,
 * whereupon PartialFile removes the unfinished destination. verifyHash() is a separate step that
 * open() does not perform.
 */
#include "TessarinCore/Crypto/BlobCodec.h"

#include "Platform/Crypto/ChaChaPoly.h"
#include "Platform/Crypto/SecureRandom.h"
#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Crypto/Attachment.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/ChunkPipeline.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinCore/Protocol/ProtoError.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <limits>


namespace tessarin::BlobCodec {

namespace {

constexpr qint64 hashPiece = 1048576;

// Destinations are opened unbuffered: every chunk goes to the file system at once, so a write
// that fails is seen as failing, not lost in a flush at closing time.
void openFile(QFile& file, QIODevice::OpenMode mode)
{
    if (!file.open(mode))
        throw FileError(file.fileName(), file.errorString());
}

// Reads up to `count` bytes, retrying short reads until the end of the file.
qint64 readFully(QFile& file, char* buffer, qint64 count)
{
    // A result below count therefore means the end of the file. Chunk boundaries rely on this: a
    // short read in the middle would shift all later chunks.
    qint64 done = 0;
    while (done < count) {
        const qint64 got = file.read(buffer + done, count - done);
        if (got < 0)
            throw FileError(file.fileName(), file.errorString());
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// A write that takes fewer bytes than given counts as a failure and is not resumed.
void writeFully(QFile& file, const char* data, qint64 count)
{
    if (file.write(data, count) != count)
        throw FileError(file.fileName(), file.errorString());
}

void checkChunkSize(qint64 chunkSize)
{
    // Sealing never makes bigger chunks; a larger value from a peer would only make us allocate.
    if (chunkSize < 1 || chunkSize > Proto::blobChunkSize)
        throw ProtoError::malformed(
            QStringLiteral("blob chunkSize=%1 超出 1…%2").arg(chunkSize).arg(Proto::blobChunkSize));
}

// Removes the destination unless the work completes; only a regular file is ever removed.
class PartialFile {
public:
    // Holds a reference, so it must be declared after the QFile, to be destroyed before it, and
    // only once the file was opened: a failed open then removes nothing.
    explicit PartialFile(QFile& file) : m_file(file) {}
    // Runs during unwinding too, which is how a throw from any pipeline step cleans up. The file
    // is closed first, as Windows does not remove open files. A destination such as a device or a
    // symbolic link stays.
    ~PartialFile()
    {
        if (m_done)
            return;
        m_file.close();
        const QFileInfo info(m_file.fileName());
        if (info.isFile() && !info.isSymLink())
            m_file.remove();
    }
    void done() { m_done = true; }

private:
    QFile& m_file;
    bool m_done = false;
};

} // namespace

// m_what is built by description(), which reads the other members, so they must be declared before
// m_what in the class. The two numbers depend on the kind: the size for tooLarge, expected and
// actual size for sizeMismatch.
CodecError::CodecError(Kind kind, QString text, qint64 first, qint64 second)
    : m_kind(kind), m_text(std::move(text)), m_first(first), m_second(second), m_what(description().toStdString())
{
}

CodecError CodecError::tooLarge(qint64 size) { return CodecError(Kind::tooLarge, {}, size, 0); }
CodecError CodecError::headerMismatch(const QString& text) { return CodecError(Kind::headerMismatch, text, 0, 0); }
CodecError CodecError::sizeMismatch(qint64 expected, qint64 got) { return CodecError(Kind::sizeMismatch, {}, expected, got); }
CodecError CodecError::emptyFile() { return CodecError(Kind::emptyFile, {}, 0, 0); }
CodecError CodecError::hashMismatch() { return CodecError(Kind::hashMismatch, {}, 0, 0); }

QString CodecError::description() const
{
    switch (m_kind) {
    case Kind::tooLarge:
        return QStringLiteral("文件过大: %1 字节").arg(m_first);
    case Kind::headerMismatch:
        return m_text;
    case Kind::sizeMismatch:
        return QStringLiteral("文件比预期短: 应为 %1 字节，实际 %2").arg(m_first).arg(m_second);
    case Kind::emptyFile:
        return QStringLiteral("文件为空");
    case Kind::hashMismatch:
        break;
    }
    return QStringLiteral("blob 哈希不符");
}

FileError::FileError(const QString& path, const QString& message)
    : m_path(path), m_message(message), m_what((path + QStringLiteral(": ") + message).toStdString())
{
}

Sealed seal(const QString& file, const QString& to, qint64 chunkSize, std::stop_token stop)
{
    checkChunkSize(chunkSize);
    const QFileInfo info(file);
    if (!info.exists())
        throw FileError(file, QStringLiteral("No such file or directory"));
    // Taken once: the chunk count, and with it the header and each chunk's associated data, is
    // fixed from this value before reading starts.
    const qint64 size = info.size();
    if (size < 1)
        throw CodecError::emptyFile();
    if (size > maxSize)
        throw CodecError::tooLarge(size);

    Sealed sealed;
    // Id, key and prefix are new for each call, so chunk indices can start at 0 every time without
    // repeating a nonce under one key.
    sealed.blobID = BlobID::random();
    sealed.key = crypto::SymmetricKey::random();
    sealed.noncePrefix = crypto::randomBytes(4);
    sealed.chunkSize = chunkSize;
    // Rounds up: 2500 bytes in chunks of 1000 give 3499 / 1000 = 3, and exactly 1000 bytes give 1.
    sealed.chunks = (size + chunkSize - 1) / chunkSize;
    const auto total = std::uint32_t(sealed.chunks);
    const QByteArray blobID = sealed.blobID.toByteArray();

    QFile source(file);
    openFile(source, QIODevice::ReadOnly | QIODevice::Unbuffered);
    QFile destination(to);
    openFile(destination, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    PartialFile partial(destination);

    crypto::Sha256 sha;
    // The header is hashed as well, so that the digest covers the whole blob file, as verifyHash()
    // expects.
    const QByteArray header = Attachment::BlobHeader::make(std::uint32_t(chunkSize), total, sealed.noncePrefix).encode();
    writeFully(destination, header.constData(), header.size());
    sha.update(header);

    // Each chunk is read into its buffer, sealed there (the tag lands right after it), then
    // hashed and written from the same bytes while later chunks are read and sealed.
    const QByteArray& key = sealed.key.bytes();
    const QByteArray& prefix = sealed.noncePrefix;
    // Each buffer has room for a full chunk and its tag, since sealing happens in place. The
    // reader never seeks, so it depends on being called in index order.
    ChunkPipeline pipeline(
        [&](std::uint32_t index, char* buffer) {
            // Cancellation is noticed between chunks, and the exception makes PartialFile remove
            // what was written.
            if (stop.stop_requested())
                throw OperationCancelled();
            const qint64 got = readFully(source, buffer, chunkSize);
            // The source has shrunk since its size was taken. The bytes of the chunks before are
            // reported: nothing left at index 2 with chunks of 1000 means 2000.
            if (got == 0)
                throw CodecError::sizeMismatch(size, qint64(index) * chunkSize);
            return qsizetype(got);
        },
        [&](std::uint32_t index, char* chunk, qsizetype plainSize) {
            crypto::ChaChaPoly::sealInto(chunk, key, Attachment::chunkNonce(prefix, index),
                                         QByteArrayView(chunk, plainSize), Attachment::chunkAAD(blobID, index, total));
            return plainSize + Proto::tagSize;
        },
        {[&sha](QByteArrayView chunk) { sha.update(chunk); },
         [&destination](QByteArrayView chunk) { writeFully(destination, chunk.data(), chunk.size()); }},
        chunkSize + Proto::tagSize);
    pipeline.run(total);
    destination.close();
    // Reached only when all chunks are written; any earlier throw leaves the guard armed.
    partial.done();
    // 2500 bytes in 3 chunks give 2500 + 3 * 16 + 16 = 2564, with 16 bytes for each tag and for
    // the header.
    sealed.size = size + Proto::tagSize * sealed.chunks + Proto::blobHeaderSize;
    sealed.sha256 = sha.finalize();
    return sealed;
}

// An upper bound, because the last chunk may be short: chunks of 1000 and a count of 3 allow 16 +
// 3 * 1016 = 3064 bytes. Values out of range allow only the header, which also keeps the product
// from overflowing.
qint64 sealedSizeLimit(qint64 chunkSize, qint64 chunks)
{
    if (chunkSize < 1 || chunkSize > Proto::blobChunkSize || chunks < 1 || chunks > std::numeric_limits<std::uint32_t>::max())
        return Proto::blobHeaderSize;
    return Proto::blobHeaderSize + chunks * (chunkSize + Proto::tagSize);
}

// Reads the file in pieces of 1 MiB and hashes all of it, header included. Returning normally
// means the digest matched.
void verifyHash(const QString& file, QByteArrayView expected)
{
    QFile blob(file);
    openFile(blob, QIODevice::ReadOnly);
    crypto::Sha256 sha;
    QByteArray piece(hashPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 got = blob.read(piece.data(), hashPiece);
        if (got < 0)
            throw FileError(file, blob.errorString());
        if (got == 0)
            break;
        sha.update(QByteArrayView(piece.constData(), got));
    }
    if (sha.finalize() != expected)
        throw CodecError::hashMismatch();
}

void open(const QString& file, const QString& to, const BlobID& blobID, const crypto::SymmetricKey& key,
          QByteArrayView noncePrefix, qint64 chunkSize, qint64 chunks, std::stop_token stop)
{
    QFile blob(file);
    openFile(blob, QIODevice::ReadOnly | QIODevice::Unbuffered);
    QByteArray headerBytes(Proto::blobHeaderSize, Qt::Uninitialized);
    if (readFully(blob, headerBytes.data(), Proto::blobHeaderSize) != Proto::blobHeaderSize)
        throw ProtoError::malformed(QStringLiteral("blob 文件短于 16 字节"));
    const auto header = Attachment::BlobHeader::parse(headerBytes);
    // Compared before the destination is opened, so a mismatch leaves an existing file there
    // untouched.
    if (header.chunkSize != chunkSize || header.total != chunks || header.noncePrefix != noncePrefix)
        throw CodecError::headerMismatch(QStringLiteral("文件头声明 chunkSize=%1 total=%2，消息里是 chunkSize=%3 total=%4")
                                             .arg(header.chunkSize)
                                             .arg(header.total)
                                             .arg(chunkSize)
                                             .arg(chunks));
    checkChunkSize(chunkSize);

    QFile destination(to);
    openFile(destination, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    PartialFile partial(destination);

    // Loses nothing, as chunks was just found equal to the header's 32-bit total.
    const auto total = std::uint32_t(chunks);
    const QByteArray id = blobID.toByteArray();
    const qint64 sealedChunkSize = chunkSize + Proto::tagSize;
    // Each sealed chunk is opened in its own buffer, several at once, and written in order.
    ChunkPipeline pipeline(
        [&](std::uint32_t index, char* buffer) {
            if (stop.stop_requested())
                throw OperationCancelled();
            const qint64 got = readFully(blob, buffer, sealedChunkSize);
            // Sealing makes no empty chunks, so even the last one holds a tag and at least one
            // byte: 17 in all. Less means the blob ends too early.
            if (got < Proto::tagSize + 1)
                throw ProtoError::malformed(QStringLiteral("blob 在第 %1 块处提前结束——疑似被截断").arg(index));
            return qsizetype(got);
        },
        [&](std::uint32_t index, char* chunk, qsizetype sealedSize) {
            // A chunk that was altered, moved or taken from another blob fails here, and the
            // plaintext already written is removed with the partial file.
            if (!crypto::ChaChaPoly::openInto(chunk, key.bytes(), Attachment::chunkNonce(noncePrefix, index),
                                              QByteArrayView(chunk, sealedSize), Attachment::chunkAAD(id, index, total)))
                throw ProtoError::decryptionFailed();
            return sealedSize - Proto::tagSize;
        },
        {[&destination](QByteArrayView chunk) { writeFully(destination, chunk.data(), chunk.size()); }},
        sealedChunkSize);
    pipeline.run(total);
    // Checked before done(), so that a failure here still removes the destination.
    if (!destination.flush())
        throw FileError(to, destination.errorString());
    destination.close();
    partial.done();
}

} // namespace tessarin::BlobCodec
