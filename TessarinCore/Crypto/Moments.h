#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/TLV.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

// Moments posts, comments and likes: plaintext headers, items sealed with the author's epoch
// key (key and nonce per item from its identifiers), identity-key signatures over header and
// SHA-256 of the sealed item, and the author's attestation of a comment.
namespace tessarin::Moments {

struct PostHeader {
    std::uint8_t version = 1;
    std::uint8_t suite = 1;
    PostID postID;
    UserID authorUID;
    std::uint32_t epochID = 0;
    qint64 createdAt = 0; // milliseconds since 1970
    std::uint8_t visibility = 0;
    QList<TLV> ext;

    // 49 bytes plus the extension area. Throws ProtoError::malformed when an extension or the
    // whole area exceeds 65535 bytes.
    QByteArray encode() const;
    // Throws ProtoError: malformed (short), unsupportedVersion, unsupportedSuite,
    // extLenMismatch, badTLV.
    static PostHeader parse(QByteArrayView bytes);

    friend bool operator==(const PostHeader&, const PostHeader&) = default;
};

struct CommentHeader {
    std::uint8_t version = 1;
    CommentID commentID;
    PostID postID;
    UserID authorUID;    // the post's author, owner of the epoch key
    UserID commenterUID;
    std::uint32_t epochID = 0;
    qint64 createdAt = 0;
    CommentID replyToCommentID; // all zero for a comment that replies to none

    // Exactly 93 bytes.
    QByteArray encode() const;
    // Throws ProtoError::malformed (length other than 93) or unsupportedVersion.
    static CommentHeader parse(QByteArrayView bytes);

    friend bool operator==(const CommentHeader&, const CommentHeader&) = default;
};

MessageCrypto::DerivedKey postKey(QByteArrayView epochKey, const PostID& postID, const UserID& authorUID);
MessageCrypto::DerivedKey commentKey(QByteArrayView epochKey, const PostID& postID, const CommentID& commentID,
                                     const UserID& commenterUID);
MessageCrypto::DerivedKey likeKey(QByteArrayView epochKey, const PostID& postID, const UserID& likerUID);

QByteArray sealPost(QByteArrayView epochKey, const PostID& postID, const UserID& authorUID, QByteArrayView header,
                    QByteArrayView plaintext);
QByteArray openPost(QByteArrayView epochKey, const PostID& postID, const UserID& authorUID, QByteArrayView header,
                    QByteArrayView sealed);
QByteArray sealComment(QByteArrayView epochKey, const PostID& postID, const CommentID& commentID,
                       const UserID& commenterUID, QByteArrayView header, QByteArrayView plaintext);
QByteArray openComment(QByteArrayView epochKey, const PostID& postID, const CommentID& commentID,
                       const UserID& commenterUID, QByteArrayView header, QByteArrayView sealed);
QByteArray sealLike(QByteArrayView epochKey, const PostID& postID, const UserID& likerUID, QByteArrayView plaintext);
QByteArray openLike(QByteArrayView epochKey, const PostID& postID, const UserID& likerUID, QByteArrayView sealed);

QByteArray signPost(const crypto::Ed25519PrivateKey& key, QByteArrayView header, QByteArrayView sealed);
bool verifyPost(const crypto::Ed25519PublicKey& key, QByteArrayView header, QByteArrayView sealed,
                QByteArrayView signature) noexcept;
QByteArray signComment(const crypto::Ed25519PrivateKey& key, QByteArrayView header, QByteArrayView sealed);
bool verifyComment(const crypto::Ed25519PublicKey& key, QByteArrayView header, QByteArrayView sealed,
                   QByteArrayView signature) noexcept;

// attest label ‖ comment id ‖ commenter id ‖ SHA-256(comment signature).
QByteArray attestationBytes(const CommentID& commentID, const UserID& commenterUID, QByteArrayView commentSignature);
QByteArray signAttestation(const crypto::Ed25519PrivateKey& key, const CommentID& commentID,
                           const UserID& commenterUID, QByteArrayView commentSignature);
bool verifyAttestation(const crypto::Ed25519PublicKey& key, const CommentID& commentID, const UserID& commenterUID,
                       QByteArrayView commentSignature, QByteArrayView attestation) noexcept;

} // namespace tessarin::Moments
