/*
 * Builds the nonce and associated data that tie a sealed chunk to its place in a blob, and
 * converts the blob's header to and from bytes. sealChunk() and openChunk() derive both from the
 * same arguments, so a chunk opens only with the blob id, index and total it was sealed with.
 * Within one key and prefix, an index must not be used for two plaintexts.
 */
#include "TessarinCore/Crypto/Attachment.h"

#include "Platform/Crypto/ChaChaPoly.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinCore/Protocol/ProtoError.h"

namespace tessarin::Attachment {

QByteArray chunkNonce(QByteArrayView prefix, std::uint32_t index)
{
    if (prefix.size() != 4)
        throw ProtoError::badKeyLength(4, prefix.size());
    QByteArray nonce;
    nonce.reserve(Proto::nonceSize);
    nonce.append(prefix);
    // The 32-bit index is widened to 8 bytes here, while the associated data holds it in 4.
    bytes::appendUInt64BE(nonce, index);
    return nonce;
}

QByteArray chunkAAD(QByteArrayView blobID, std::uint32_t index, std::uint32_t total)
{
    QByteArray aad;
    aad.reserve(40);
    aad.append(MessageCrypto::label(Proto::DS::attachment));
    aad.append(blobID);
    bytes::appendUInt32BE(aad, index);
    bytes::appendUInt32BE(aad, total);
    // In 32-bit arithmetic, as every party computes it: total 0 never marks a chunk as last.
    aad.append(char(index == std::uint32_t(total - 1u) ? 1 : 0));
    return aad;
}

QByteArray sealChunk(QByteArrayView key, QByteArrayView noncePrefix, QByteArrayView blobID, std::uint32_t index,
                     std::uint32_t total, QByteArrayView plaintext)
{
    return crypto::ChaChaPoly::seal(key, chunkNonce(noncePrefix, index), plaintext, chunkAAD(blobID, index, total));
}

QByteArray openChunk(QByteArrayView key, QByteArrayView noncePrefix, QByteArrayView blobID, std::uint32_t index,
                     std::uint32_t total, QByteArrayView sealed)
{
    return MessageCrypto::open(sealed, key, chunkNonce(noncePrefix, index), chunkAAD(blobID, index, total));
}

BlobHeader BlobHeader::make(std::uint32_t chunkSize, std::uint32_t total, const QByteArray& noncePrefix)
{
    return BlobHeader{1, 1, chunkSize, total, noncePrefix};
}

// The result has 16 bytes only if noncePrefix has 4; its length is not checked here.
QByteArray BlobHeader::encode() const
{
    QByteArray out;
    out.reserve(Proto::blobHeaderSize);
    out.append(char(version));
    out.append(char(alg));
    bytes::appendUInt32BE(out, chunkSize);
    bytes::appendUInt32BE(out, total);
    out.append(noncePrefix);
    out.append(2, '\0');
    return out;
}

BlobHeader BlobHeader::parse(QByteArrayView bytes)
{
    if (bytes.size() < Proto::blobHeaderSize)
        throw ProtoError::malformed(QStringLiteral("blob 文件头短于 %1 字节").arg(Proto::blobHeaderSize));
    const std::uint8_t version = std::uint8_t(bytes[0]);
    const std::uint8_t alg = std::uint8_t(bytes[1]);
    if (version != 1 || alg != 1)
        throw ProtoError::malformed(QStringLiteral("不支持的 blob ver=%1 alg=%2").arg(version).arg(alg));
    // Offsets: chunkSize at 2, total at 6, prefix at 10. The numbers are returned without a range
    // check, so the caller must compare them with what it expects, as BlobCodec::open() does.
    return BlobHeader{version, alg, bytes::readUInt32BE(bytes, 2), bytes::readUInt32BE(bytes, 6),
                      bytes::slice(bytes, 10, 4)};
}

} // namespace tessarin::Attachment
