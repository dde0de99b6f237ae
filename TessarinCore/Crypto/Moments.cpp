/*
 * Encodes the headers of posts and comments, seals and opens posts, comments and likes, and signs
 * what was sealed. For a post or comment the order is header, seal, sign: the encoded header is
 * the associated data of the seal, and the signature covers header and sealed bytes. An
 * attestation comes last, as it signs a hash of the comment's signature. Opening derives the key
 * again from the epoch key and the item's identifiers, and does not check signatures; callers do
 * that through the verify functions.
 */
#include "TessarinCore/Crypto/Moments.h"

#include "Platform/Crypto/ChaChaPoly.h"
#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/ByteReader.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinCore/Protocol/ProtoError.h"

namespace tessarin::Moments {

namespace {

// The largest number a 16-bit length field holds; it limits a single value as well as the whole
// area.
constexpr qsizetype maxExtension = 65535;

// Joins 16-byte ids in argument order. The order is part of the key derivation, the comment header
// and the attestation, so swapping two arguments changes their bytes.
template <typename... IDs>
QByteArray ids(const IDs&... parts)
{
    QByteArray out;
    out.reserve(qsizetype(sizeof...(parts)) * 16);
    (out.append(parts.toByteArray()), ...);
    return out;
}

QByteArray sealWith(const MessageCrypto::DerivedKey& derived, QByteArrayView plaintext, QByteArrayView aad)
{
    return crypto::ChaChaPoly::seal(derived.key, derived.nonce, plaintext, aad);
}

// Signing and verifying both build their input here. The label comes first, so that a signature
// made for one kind of item does not fit another with a different label.
QByteArray signedMessage(std::string_view label, QByteArrayView header, QByteArrayView sealed)
{
    QByteArray out;
    out.reserve(qsizetype(label.size()) + header.size() + 32);
    out.append(MessageCrypto::label(label));
    out.append(header);
    out.append(crypto::Sha256::hash(sealed));
    return out;
}

bool verifyMessage(const crypto::Ed25519PublicKey& key, QByteArrayView signature, const QByteArray& message) noexcept
{
    // The length is tested first, so key.verify() sees only signatures of the expected size.
    return signature.size() == Proto::signatureSize && key.verify(signature, message);
}

} // namespace

QByteArray PostHeader::encode() const
{
    // The area is built first because its length goes in front of it. Each item costs 3 bytes
    // besides its value: a 5-byte value adds 8. A lone value can therefore have at most 65532
    // bytes, although the first check lets 65535 through.
    QByteArray area;
    for (const TLV& item : ext) {
        if (item.value.size() > maxExtension)
            throw ProtoError::malformed(QStringLiteral("post TLV 超长"));
        area.append(char(item.type));
        bytes::appendUInt16BE(area, std::uint16_t(item.value.size()));
        area.append(item.value);
        if (area.size() > maxExtension)
            throw ProtoError::malformed(QStringLiteral("post ext 总长超过 65535"));
    }
    QByteArray out;
    out.reserve(Proto::postHeaderSize + area.size());
    out.append(char(version));
    out.append(char(suite));
    out.append(postID.toByteArray());
    out.append(authorUID.toByteArray());
    bytes::appendUInt32BE(out, epochID);
    bytes::appendUInt64BE(out, std::uint64_t(createdAt));
    out.append(char(visibility));
    bytes::appendUInt16BE(out, std::uint16_t(area.size()));
    out.append(area);
    return out;
}

PostHeader PostHeader::parse(QByteArrayView bytes)
{
    // This check has to come first: it makes the reads at offsets 0, 1 and 47 below valid.
    if (bytes.size() < Proto::postHeaderSize)
        throw ProtoError::malformed(QStringLiteral("postHdr 短于 %1 字节").arg(Proto::postHeaderSize));
    if (std::uint8_t(bytes[0]) != 1)
        throw ProtoError::unsupportedVersion(std::uint8_t(bytes[0]));
    if (std::uint8_t(bytes[1]) != 1)
        throw ProtoError::unsupportedSuite(std::uint8_t(bytes[1]));
    // The length sits after 2 + 16 + 16 + 4 + 8 + 1 = 47 bytes. With an extension area of 8 bytes
    // the whole header must be exactly 49 + 8 = 57 bytes, so trailing bytes are refused.
    const std::uint16_t extLength = bytes::readUInt16BE(bytes, 47);
    if (Proto::postHeaderSize + extLength != bytes.size())
        throw ProtoError::extLenMismatch(extLength, bytes.size() - Proto::postHeaderSize);
    PostHeader header;
    header.ext = TLV::parseList(bytes, Proto::postHeaderSize);
    // The reader skips version and suite: both were found to be 1, which is what the new header's
    // defaults already hold. It stops after visibility, as the extensions are parsed separately.
    ByteReader reader(bytes.sliced(2));
    header.postID = PostID::fromBytes(reader.read(16));
    header.authorUID = UserID::fromBytes(reader.read(16));
    header.epochID = reader.readUInt32();
    header.createdAt = qint64(reader.readUInt64());
    header.visibility = reader.readUInt8();
    return header;
}

QByteArray CommentHeader::encode() const
{
    QByteArray out;
    out.reserve(Proto::commentHeaderSize);
    out.append(char(version));
    // These four ids fill bytes 1 to 64. parse() reads them one by one in the same order, so a
    // change here needs one there.
    out.append(ids(commentID, postID, authorUID, commenterUID));
    bytes::appendUInt32BE(out, epochID);
    bytes::appendUInt64BE(out, std::uint64_t(createdAt));
    out.append(replyToCommentID.toByteArray());
    return out;
}

CommentHeader CommentHeader::parse(QByteArrayView bytes)
{
    // The header has no variable part, so one exact length check covers all the reads below: 1 +
    // 64 + 4 + 8 + 16 = 93.
    if (bytes.size() != Proto::commentHeaderSize)
        throw ProtoError::malformed(
            QStringLiteral("commentHdr 应为 %1 字节，实际 %2").arg(Proto::commentHeaderSize).arg(bytes.size()));
    ByteReader reader(bytes);
    CommentHeader header;
    header.version = reader.readUInt8();
    if (header.version != 1)
        throw ProtoError::unsupportedVersion(header.version);
    header.commentID = CommentID::fromBytes(reader.read(16));
    header.postID = PostID::fromBytes(reader.read(16));
    header.authorUID = UserID::fromBytes(reader.read(16));
    header.commenterUID = UserID::fromBytes(reader.read(16));
    header.epochID = reader.readUInt32();
    header.createdAt = qint64(reader.readUInt64());
    header.replyToCommentID = CommentID::fromBytes(reader.read(16));
    return header;
}

// The epoch key is the input, the label the salt and the ids the info, so each post gets its own
// key and nonce. Sealing two different plaintexts with the same epoch key and ids would repeat
// both, which ChaCha20-Poly1305 does not allow.
MessageCrypto::DerivedKey postKey(QByteArrayView epochKey, const PostID& postID, const UserID& authorUID)
{
    return MessageCrypto::deriveKey(epochKey, MessageCrypto::label(Proto::DS::momentsPost), ids(postID, authorUID));
}

MessageCrypto::DerivedKey commentKey(QByteArrayView epochKey, const PostID& postID, const CommentID& commentID,
                                     const UserID& commenterUID)
{
    // The comment id keeps several comments by one user on the same post apart.
    return MessageCrypto::deriveKey(epochKey, MessageCrypto::label(Proto::DS::momentsComment),
                                    ids(postID, commentID, commenterUID));
}

MessageCrypto::DerivedKey likeKey(QByteArrayView epochKey, const PostID& postID, const UserID& likerUID)
{
    // There is no id for the like itself: one user's likes of one post under one epoch key share
    // key and nonce.
    return MessageCrypto::deriveKey(epochKey, MessageCrypto::label(Proto::DS::momentsLike), ids(postID, likerUID));
}

QByteArray sealPost(QByteArrayView epochKey, const PostID& postID, const UserID& authorUID, QByteArrayView header,
                    QByteArrayView plaintext)
{
    // The ids select the key and the header is authenticated alongside; opening with a different
    // id or an altered header ends in decryptionFailed.
    return sealWith(postKey(epochKey, postID, authorUID), plaintext, header);
}

QByteArray openPost(QByteArrayView epochKey, const PostID& postID, const UserID& authorUID, QByteArrayView header,
                    QByteArrayView sealed)
{
    const auto derived = postKey(epochKey, postID, authorUID);
    return MessageCrypto::open(sealed, derived.key, derived.nonce, header);
}

QByteArray sealComment(QByteArrayView epochKey, const PostID& postID, const CommentID& commentID,
                       const UserID& commenterUID, QByteArrayView header, QByteArrayView plaintext)
{
    return sealWith(commentKey(epochKey, postID, commentID, commenterUID), plaintext, header);
}

QByteArray openComment(QByteArrayView epochKey, const PostID& postID, const CommentID& commentID,
                       const UserID& commenterUID, QByteArrayView header, QByteArrayView sealed)
{
    const auto derived = commentKey(epochKey, postID, commentID, commenterUID);
    return MessageCrypto::open(sealed, derived.key, derived.nonce, header);
}

QByteArray sealLike(QByteArrayView epochKey, const PostID& postID, const UserID& likerUID, QByteArrayView plaintext)
{
    // A like has no header, so the associated data is empty and only the derived key ties it to
    // post and user. openLike() must pass empty data too.
    return sealWith(likeKey(epochKey, postID, likerUID), plaintext, {});
}

QByteArray openLike(QByteArrayView epochKey, const PostID& postID, const UserID& likerUID, QByteArrayView sealed)
{
    const auto derived = likeKey(epochKey, postID, likerUID);
    return MessageCrypto::open(sealed, derived.key, derived.nonce, {});
}

QByteArray signPost(const crypto::Ed25519PrivateKey& key, QByteArrayView header, QByteArrayView sealed)
{
    // The sealed bytes are signed, not the plaintext, so a signature can be verified without the
    // epoch key.
    return key.sign(signedMessage(Proto::DS::post, header, sealed));
}

bool verifyPost(const crypto::Ed25519PublicKey& key, QByteArrayView header, QByteArrayView sealed,
                QByteArrayView signature) noexcept
{
    // The message is built inside the try block, so a failure there counts as not verified.
    try {
        return verifyMessage(key, signature, signedMessage(Proto::DS::post, header, sealed));
    } catch (...) {
        return false;
    }
}

QByteArray signComment(const crypto::Ed25519PrivateKey& key, QByteArrayView header, QByteArrayView sealed)
{
    return key.sign(signedMessage(Proto::DS::comment, header, sealed));
}

bool verifyComment(const crypto::Ed25519PublicKey& key, QByteArrayView header, QByteArrayView sealed,
                   QByteArrayView signature) noexcept
{
    try {
        return verifyMessage(key, signature, signedMessage(Proto::DS::comment, header, sealed));
    } catch (...) {
        return false;
    }
}

QByteArray attestationBytes(const CommentID& commentID, const UserID& commenterUID, QByteArrayView commentSignature)
{
    QByteArray out;
    // The 64 bytes after the label are two 16-byte ids and a 32-byte hash.
    out.reserve(qsizetype(Proto::DS::attest.size()) + 64);
    out.append(MessageCrypto::label(Proto::DS::attest));
    out.append(ids(commentID, commenterUID));
    // The comment's signature covers its header and sealed text, so attesting the signature ties
    // the attestation to both. Signing the comment again with a different result would need a new
    // attestation.
    out.append(crypto::Sha256::hash(commentSignature));
    return out;
}

QByteArray signAttestation(const crypto::Ed25519PrivateKey& key, const CommentID& commentID,
                           const UserID& commenterUID, QByteArrayView commentSignature)
{
    return key.sign(attestationBytes(commentID, commenterUID, commentSignature));
}

bool verifyAttestation(const crypto::Ed25519PublicKey& key, const CommentID& commentID, const UserID& commenterUID,
                       QByteArrayView commentSignature, QByteArrayView attestation) noexcept
{
    try {
        // commentSignature is part of the signed message here, while attestation is the signature
        // being checked; both are byte views, so the compiler does not notice a swap.
        return verifyMessage(key, attestation, attestationBytes(commentID, commenterUID, commentSignature));
    } catch (...) {
        return false;
    }
}

} // namespace tessarin::Moments
