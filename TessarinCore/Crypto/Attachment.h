#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// The attachment blob header and the sealing of single chunks. A chunk's nonce is the blob's
// 4-byte prefix and the chunk index; its associated data binds the blob id, the index, the
// chunk count and whether it is the last chunk, so chunks cannot be moved, dropped or added.
namespace tessarin::Attachment {

// prefix (4) ‖ index (u64 BE). Throws ProtoError::badKeyLength(4, n) for another prefix length.
QByteArray chunkNonce(QByteArrayView prefix, std::uint32_t index);
// label (15) ‖ blob id (16) ‖ index (u32 BE) ‖ total (u32 BE) ‖ last-chunk flag: 40 bytes.
QByteArray chunkAAD(QByteArrayView blobID, std::uint32_t index, std::uint32_t total);

QByteArray sealChunk(QByteArrayView key, QByteArrayView noncePrefix, QByteArrayView blobID, std::uint32_t index,
                     std::uint32_t total, QByteArrayView plaintext);
// Throws ProtoError::decryptionFailed.
QByteArray openChunk(QByteArrayView key, QByteArrayView noncePrefix, QByteArrayView blobID, std::uint32_t index,
                     std::uint32_t total, QByteArrayView sealed);

// The 16-byte header at the start of every blob file.
struct BlobHeader {
    std::uint8_t version = 1;
    std::uint8_t alg = 1;
    std::uint32_t chunkSize = 0;
    std::uint32_t total = 0;
    QByteArray noncePrefix;

    static BlobHeader make(std::uint32_t chunkSize, std::uint32_t total, const QByteArray& noncePrefix);
    // version, alg, chunkSize, total, prefix as stored, two zero bytes.
    QByteArray encode() const;
    // Throws ProtoError::malformed for fewer than 16 bytes or a version or alg other than 1;
    // bytes 14 and 15 and anything after them are ignored.
    static BlobHeader parse(QByteArrayView bytes);

    friend bool operator==(const BlobHeader&, const BlobHeader&) = default;
};

} // namespace tessarin::Attachment
