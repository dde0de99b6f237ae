/*
 * Checks how files are sealed into chunked, encrypted blobs and opened again, from the
 * single-chunk functions and the header up to whole files. A blob is a 16-byte header followed by
 * the chunks, each grown by a 16-byte tag, and the tests work out their offsets from that layout.
 * seal returns a descriptor with the id, key, nonce prefix, sizes and digest, and open needs those
 * values back to read the blob. The later tests damage, cut or swap blobs, alter the descriptor or
 * stop the work, and check both the exact error and that no output file is left.
 */
#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/Attachment.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/Protocol/Proto.h"
#include "tests/core/Crypto/CryptoTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/vectors/CryptoVectors.h"

#include <QFile>

using namespace tessarin;
using test::hex;
using test::thrown;

namespace {

class BlobCodecTest : public ::testing::Test {
protected:
    test::TempFolder folder;

    // WriteOnly truncates, so writing the same name again replaces the old content. The file is
    // closed on return, which puts the bytes on disk before the path is used.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QByteArray read(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Byte i is (i * 131 + 7) mod 256, which starts 7, 138, 13. As 131 is odd, the values repeat
    // only after 256 bytes, so neighbouring chunks of 16, 32 or 64 bytes differ and a mix-up
    // shows.
    static QByteArray pattern(qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + 7) & 0xff);
        return bytes;
    }

    // Opens `blob` with the descriptor's fields into "out"; the destination path is returned.
    QString openInto(const QString& blob, const BlobCodec::Sealed& sealed)
    {
        // The name is fixed so that tests can look for "out" after a failed open; a later
        // successful open replaces its content.
        const QString out = folder.filePath(QStringLiteral("out"));
        BlobCodec::open(blob, out, sealed.blobID, sealed.key, sealed.noncePrefix, sealed.chunkSize, sealed.chunks);
        return out;
    }
};

} // namespace

TEST_F(BlobCodecTest, ChunkNonceAndAssociatedDataMatchTheVectors)
{
    // The 12-byte nonce is the 4-byte prefix followed by the chunk index as 8 big-endian bytes,
    // here 5.
    EXPECT_EQ(Attachment::chunkNonce(hex("01020304"), 5).toHex(), "010203040000000000000005");
    // The error gives the expected length first, then the actual one.
    EXPECT_EQ(thrown<ProtoError>([] { Attachment::chunkNonce(hex("010203"), 0); }), ProtoError::badKeyLength(4, 3));
    const QByteArray blob = hex(vectors::blobID);
    EXPECT_EQ(Attachment::chunkAAD(blob, 1, 2).toHex(), vectors::blobChunkAad);
    // Chunk 0 of 2 has another chunk after it, and its associated data ends in a single zero byte.
    EXPECT_EQ(Attachment::chunkAAD(blob, 0, 2).right(1), QByteArray(1, 0));
    const QByteArray sealed = Attachment::sealChunk(hex(vectors::blobKey), hex("01020304"), blob, 1, 2, "abc");
    EXPECT_EQ(sealed.toHex(), vectors::blobChunkSealed);
    EXPECT_EQ(Attachment::openChunk(hex(vectors::blobKey), hex("01020304"), blob, 1, 2, sealed), "abc");
    // Sealed as chunk 1 but opened as chunk 0: the index is part of the nonce, so the tag does not
    // verify.
    EXPECT_EQ(thrown<ProtoError>([&] { Attachment::openChunk(hex(vectors::blobKey), hex("01020304"), blob, 0, 2, sealed); }),
              ProtoError::decryptionFailed());
}

TEST_F(BlobCodecTest, HeaderEncodesAndParsesWithItsErrors)
{
    const auto header = Attachment::BlobHeader::make(1048576, 3, hex("0a0b0c0d"));
    const QByteArray bytes = header.encode();
    // Read in order: version 01, algorithm 01, chunk size 00100000 (1048576), chunk count
    // 00000003, the four prefix bytes and two zero bytes, 16 in all with big-endian numbers.
    EXPECT_EQ(bytes.toHex(), "010100100000000000030a0b0c0d0000");
    // parse reads only the first 16 bytes, so it can be given the start of a longer blob.
    EXPECT_EQ(Attachment::BlobHeader::parse(bytes + "ignored"), header);
    QByteArray version2 = bytes;
    version2[0] = 2;
    EXPECT_EQ(thrown<ProtoError>([&] { Attachment::BlobHeader::parse(version2); }),
              ProtoError::malformed(QStringLiteral("不支持的 blob ver=2 alg=1")));
    EXPECT_EQ(thrown<ProtoError>([&] { Attachment::BlobHeader::parse(bytes.left(15)); }),
              ProtoError::malformed(QStringLiteral("blob 文件头短于 16 字节")));
}

TEST_F(BlobCodecTest, FilesAroundTheChunkSizeRoundTrip)
{
    const qint64 chunk = Proto::blobChunkSize;
    struct Case {
        qint64 size;
        qint64 chunks;
    };
    // The count rounds up: a file of exactly one chunk gets no empty second chunk, one byte more
    // makes two, and 3 * chunk - 5 still needs three.
    for (const Case c : {Case{1, 1}, Case{chunk, 1}, Case{chunk + 1, 2}, Case{3 * chunk - 5, 3}}) {
        const QByteArray plain = pattern(c.size);
        const QString blob = folder.filePath(QStringLiteral("blob"));
        const auto sealed = BlobCodec::seal(write(QStringLiteral("plain"), plain), blob, chunk);
        EXPECT_EQ(sealed.chunks, c.chunks);
        EXPECT_EQ(sealed.chunkSize, chunk);
        // Header, plaintext and one tag for each chunk: chunk + 1 bytes in two chunks give 16 +
        // chunk + 1 + 32.
        EXPECT_EQ(sealed.size, 16 + c.size + 16 * c.chunks);
        const QByteArray blobBytes = read(blob);
        EXPECT_EQ(blobBytes.size(), sealed.size);
        // The digest covers the whole blob file, header included, and not the plaintext.
        EXPECT_EQ(sealed.sha256, crypto::Sha256::hash(blobBytes));
        // verifyHash reports a mismatch by throwing, so simply returning is the check.
        BlobCodec::verifyHash(blob, sealed.sha256);
        EXPECT_EQ(read(openInto(blob, sealed)), plain) << c.size;
    }
}

TEST_F(BlobCodecTest, ManyChunksSealedTogetherMatchTheSingleChunkPrimitives)
{
    // More chunks than the codec keeps buffers and workers, so buffers are reused while other
    // chunks are still being sealed; each chunk must still be exactly what sealChunk makes.
    const qint64 chunk = 64;
    const qint64 chunks = 45;
    // 64 * 44 + 7 = 2823 bytes, which makes 44 full chunks and a last one of 7.
    const QByteArray plain = pattern(chunk * (chunks - 1) + 7);
    const QString blobPath = folder.filePath(QStringLiteral("blob"));
    const auto sealed = BlobCodec::seal(write(QStringLiteral("plain"), plain), blobPath, chunk);
    ASSERT_EQ(sealed.chunks, chunks);
    const QByteArray blob = read(blobPath);
    ASSERT_EQ(blob.size(), sealed.size);
    EXPECT_EQ(sealed.sha256, crypto::Sha256::hash(blob));
    const QByteArray id = sealed.blobID.toByteArray();
    qint64 offset = Proto::blobHeaderSize;
    for (std::uint32_t index = 0; index < chunks; ++index) {
        // mid stops at the end of the data, so the last piece has 7 bytes and its sealed form 23.
        // The offset must therefore grow by the real sealed size.
        const QByteArray expected = plain.mid(index * chunk, chunk);
        const QByteArray sealedChunk = blob.mid(offset, expected.size() + Proto::tagSize);
        // Sealing gives the same bytes for the same key, prefix, id, index, count and plaintext,
        // which allows a direct comparison. A chunk written in the wrong place or from a reused
        // buffer would differ.
        EXPECT_EQ(sealedChunk, Attachment::sealChunk(sealed.key.bytes(), sealed.noncePrefix, id, index, chunks, expected))
            << index;
        offset += sealedChunk.size();
    }
    EXPECT_EQ(read(openInto(blobPath, sealed)), plain);
}

TEST_F(BlobCodecTest, TheEarliestBadChunkDecidesTheErrorWhileChunksOpenTogether)
{
    const qint64 chunk = 32;
    const qint64 chunks = 40;
    const QString blobPath = folder.filePath(QStringLiteral("blob"));
    const auto sealed = BlobCodec::seal(write(QStringLiteral("plain"), pattern(chunk * chunks)), blobPath, chunk);
    const QByteArray blob = read(blobPath);
    const qint64 sealedChunk = chunk + Proto::tagSize;
    // Flips one bit in the ciphertext of the chunk at index and leaves the header and the other
    // chunks alone. For chunk 5 that is byte 16 + 5 * 48 + 3 = 259. The bytes come in by value, so
    // blob itself stays intact.
    auto flipped = [&](QByteArray bytes, int index) {
        const qint64 at = Proto::blobHeaderSize + index * sealedChunk + 3;
        bytes[at] = char(bytes[at] ^ 0x20);
        return bytes;
    };
    // Keeps the header and the chunks before index: a cut at 30 leaves 16 + 30 * 48 = 1456 bytes,
    // ending exactly between two chunks.
    auto cutAt = [&](const QByteArray& bytes, int index) { return bytes.left(Proto::blobHeaderSize + index * sealedChunk); };
    // The message names the first chunk that is absent, counted from 0.
    const ProtoError cutAt30 = ProtoError::malformed(QStringLiteral("blob 在第 30 块处提前结束——疑似被截断"));
    struct Case {
        const char* name;
        QByteArray bytes;
        ProtoError error;
    };
    // In the first case chunk 5 is damaged and chunk 30 is absent. The error must be the one for
    // chunk 5, in whatever order the chunks are worked on.
    const Case cases[] = {
        {"bad chunk before the cut", cutAt(flipped(blob, 5), 30), ProtoError::decryptionFailed()},
        {"cut before the bad chunk", cutAt(flipped(blob, 35), 30), cutAt30},
        {"bad last chunk", flipped(blob, int(chunks - 1)), ProtoError::decryptionFailed()},
        {"cut only", cutAt(blob, 30), cutAt30},
    };
    for (const auto& c : cases) {
        const QString path = write(QStringLiteral("bad"), c.bytes);
        EXPECT_EQ(thrown<ProtoError>([&] { openInto(path, sealed); }), c.error) << c.name;
        // Chunks ahead of the bad one open correctly, so this also checks that no output made from
        // them remains.
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("out")))) << c.name;
    }
}

TEST_F(BlobCodecTest, EmptyMissingAndOversizedSourcesAreRefused)
{
    const QString blob = folder.filePath(QStringLiteral("blob"));
    // An empty file is refused with its own error and not sealed into a blob without chunks.
    EXPECT_EQ(thrown<BlobCodec::CodecError>([&] { BlobCodec::seal(write(QStringLiteral("empty"), {}), blob, Proto::blobChunkSize); }),
              BlobCodec::CodecError::emptyFile());
    EXPECT_TRUE(thrown<BlobCodec::FileError>([&] { BlobCodec::seal(folder.filePath(QStringLiteral("missing")), blob, Proto::blobChunkSize); }));

    // A sparse file one byte over the limit is refused before anything is read.
    const QString huge = folder.filePath(QStringLiteral("huge"));
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(BlobCodec::maxSize + 1));
    file.close();
    // The error carries the actual file size, here the limit plus one.
    EXPECT_EQ(thrown<BlobCodec::CodecError>([&] { BlobCodec::seal(huge, blob, Proto::blobChunkSize); }),
              BlobCodec::CodecError::tooLarge(BlobCodec::maxSize + 1));
}

TEST_F(BlobCodecTest, WriteFailureWhileSealingIsReported)
{
    // /dev/full is a Linux device on which writes fail as if the disk were full.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full to fail writes";
    // Every write to /dev/full fails; the failure surfaces from the writing stage.
    const QString source = write(QStringLiteral("plain"), pattern(5 * 16 + 3));
    EXPECT_TRUE(thrown<BlobCodec::FileError>([&] { BlobCodec::seal(source, QStringLiteral("/dev/full"), 16); }));
}

TEST_F(BlobCodecTest, SwappedCutExtendedOrForeignBlobsFailWithTheirErrors)
{
    const qint64 chunk = 16;
    const QByteArray plain = pattern(3 * chunk);  // three full chunks of 32 sealed bytes
    const QString source = write(QStringLiteral("plain"), plain);
    const QString blobPath = folder.filePath(QStringLiteral("blob"));
    const auto sealed = BlobCodec::seal(source, blobPath, chunk);
    const QByteArray blob = read(blobPath);
    // Sealing the same source again gives a blob that is not interchangeable with the first:
    // neither its chunks nor its digest fit.
    const auto other = BlobCodec::seal(source, folder.filePath(QStringLiteral("other")), chunk);
    const QByteArray otherBlob = read(folder.filePath(QStringLiteral("other")));
    const qint64 sealedChunk = chunk + 16;
    // Sealed chunk i takes 32 bytes from 16 + i * 32, so the whole blob has 112 bytes.
    auto chunkAt = [&](const QByteArray& bytes, int i) { return bytes.mid(16 + i * sealedChunk, sealedChunk); };

    // Each chunk here is intact and only its place is wrong. The index bound into every chunk
    // makes the one now in first place fail.
    QByteArray swapped = blob.left(16) + chunkAt(blob, 1) + chunkAt(blob, 0) + chunkAt(blob, 2);
    QByteArray foreign = blob.left(16) + chunkAt(blob, 0) + chunkAt(otherBlob, 1) + chunkAt(blob, 2);
    QByteArray flipped = blob;
    // Byte 40 lies in chunk 0, which spans bytes 16 to 47, and falls in its tag, which starts at
    // 32.
    flipped[40] = char(flipped[40] ^ 1);
    struct Case {
        const char* name;
        QByteArray bytes;
        ProtoError error;
    };
    // What is left of a chunk decides the error. Cutting 3 bytes leaves 29 in the last chunk, more
    // than a tag, so it is decrypted and fails. When 16 or fewer remain there is no ciphertext
    // beside the tag, and the blob counts as ended early at that chunk.
    const Case cases[] = {
        {"swapped chunks", swapped, ProtoError::decryptionFailed()},
        {"chunk of another blob", foreign, ProtoError::decryptionFailed()},
        {"flipped byte", flipped, ProtoError::decryptionFailed()},
        {"cut at a chunk boundary", blob.left(16 + 2 * sealedChunk),
         ProtoError::malformed(QStringLiteral("blob 在第 2 块处提前结束——疑似被截断"))},
        {"cut inside a chunk", blob.left(blob.size() - 3), ProtoError::decryptionFailed()},
        {"cut to under a tag", blob.left(16 + 2 * sealedChunk + 16),
         ProtoError::malformed(QStringLiteral("blob 在第 2 块处提前结束——疑似被截断"))},
        {"header only", blob.left(16), ProtoError::malformed(QStringLiteral("blob 在第 0 块处提前结束——疑似被截断"))},
        {"shorter than a header", blob.left(15), ProtoError::malformed(QStringLiteral("blob 文件短于 16 字节"))},
    };
    for (const auto& c : cases) {
        const QString path = write(QStringLiteral("bad"), c.bytes);
        EXPECT_EQ(thrown<ProtoError>([&] { openInto(path, sealed); }), c.error) << c.name;
        // A failed open leaves no partial plaintext behind.
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("out")))) << c.name;
    }

    // Bytes appended after a full last chunk are never read, but the digest check catches them.
    const QString extended = write(QStringLiteral("extended"), blob + "tail");
    // Opening succeeds despite the tail, so a caller who needs the file to be exactly the sealed
    // one has to call verifyHash as well.
    EXPECT_EQ(read(openInto(extended, sealed)), plain);
    EXPECT_EQ(thrown<BlobCodec::CodecError>([&] { BlobCodec::verifyHash(extended, sealed.sha256); }),
              BlobCodec::CodecError::hashMismatch());
    // An undamaged blob fails too when it is held against the digest of the other seal.
    EXPECT_EQ(thrown<BlobCodec::CodecError>([&] { BlobCodec::verifyHash(blobPath, other.sha256); }),
              BlobCodec::CodecError::hashMismatch());
}

TEST_F(BlobCodecTest, DescriptorDisagreeingWithTheHeaderCreatesNoOutput)
{
    const QString blob = folder.filePath(QStringLiteral("blob"));
    // 40 bytes in chunks of 16 give 16, 16 and 8, hence the total of 3 in the header.
    const auto sealed = BlobCodec::seal(write(QStringLiteral("plain"), pattern(40)), blob, 16);
    const QString out = folder.filePath(QStringLiteral("out"));
    const QString text = QStringLiteral("文件头声明 chunkSize=16 total=3，消息里是 chunkSize=%1 total=%2");
    struct Case {
        qint64 chunkSize;
        qint64 chunks;
        QByteArray prefix;
        QString text;
    };
    // Each case changes one value of the descriptor. The last changes only the nonce prefix, which
    // the message does not show, so its text has the same numbers on both sides.
    const Case cases[] = {
        {16, 4, sealed.noncePrefix, text.arg(16).arg(4)},
        {32, 3, sealed.noncePrefix, text.arg(32).arg(3)},
        {16, 3, hex("00000000"), text.arg(16).arg(3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrown<BlobCodec::CodecError>([&] {
                      BlobCodec::open(blob, out, sealed.blobID, sealed.key, c.prefix, c.chunkSize, c.chunks);
                  }),
                  BlobCodec::CodecError::headerMismatch(c.text));
        // The header is compared before the destination is created, so a mismatch does not even
        // leave an empty file.
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(BlobCodecTest, ChunkSizeAboveWhatSealingMakesIsRefusedBeforeAllocating)
{
    // A forged blob whose header and descriptor agree on a 4 GiB chunk.
    const auto header = Attachment::BlobHeader::make(0xFFFFFFFFu, 1, hex("01020304"));
    // Only 64 bytes follow the header, so the declared size of 4294967295 has to be refused from
    // the number alone.
    const QString blob = write(QStringLiteral("forged"), header.encode() + QByteArray(64, 1));
    EXPECT_EQ(thrown<ProtoError>([&] {
                  // A random id and key will do because the size check comes before any
                  // decryption; otherwise the error would be decryptionFailed.
                  BlobCodec::open(blob, folder.filePath(QStringLiteral("out")), BlobID::random(),
                                  crypto::SymmetricKey::random(), hex("01020304"), 0xFFFFFFFFu, 1);
              }),
              ProtoError::malformed(QStringLiteral("blob chunkSize=4294967295 超出 1…1048576")));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("out"))));
    // Zero lies below the allowed range of 1 to 1048576, and sealing refuses it as well.
    EXPECT_TRUE(thrown<ProtoError>([&] {
        BlobCodec::seal(write(QStringLiteral("plain"), "x"), folder.filePath(QStringLiteral("blob")), 0);
    }));
}

TEST_F(BlobCodecTest, AStoppedSealOrOpenEndsWithoutPartialOutput)
{
    const qint64 chunk = 16;
    const QString source = write(QStringLiteral("plain"), pattern(40 * chunk + 3));
    const QString blob = folder.filePath(QStringLiteral("blob"));
    std::stop_source stop;
    // The stop is requested before either call, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_TRUE(thrown<OperationCancelled>([&] { BlobCodec::seal(source, blob, chunk, stop.get_token()); }));
    EXPECT_FALSE(QFile::exists(blob));

    // The same path can be sealed to after the stopped attempt; this time no token is passed and
    // the seal completes.
    const auto sealed = BlobCodec::seal(source, blob, chunk);
    const QString out = folder.filePath(QStringLiteral("out"));
    // The blob and descriptor are valid here, so the stop is the only reason for open to fail.
    EXPECT_TRUE(thrown<OperationCancelled>([&] {
        BlobCodec::open(blob, out, sealed.blobID, sealed.key, sealed.noncePrefix, sealed.chunkSize, sealed.chunks,
                        stop.get_token());
    }));
    EXPECT_FALSE(QFile::exists(out));
}
