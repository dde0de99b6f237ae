/*
 * Checks the sealing, signing and header codecs for posts, comments and likes. A header is encoded
 * first, the content is then sealed with the epoch key under that header and the ids it belongs
 * to, and the signature is made over header and sealed bytes. Likes have no header and are bound
 * to the post and the user alone. For comments a second signature follows: the post author attests
 * to the commenter's signature. Opening and parsing throw ProtoError on bad input, while the
 * verify functions return false.
 */
#include "TessarinCore/Crypto/Moments.h"
#include "tests/core/Crypto/CryptoTestSupport.h"
#include "tests/vectors/CryptoVectors.h"

using namespace tessarin;
using test::hex;
using test::thrown;

namespace {

// The header functions build a new value on each call, so a parsed header is compared with one
// that did not pass through the codec.
struct MomentsFixture {
    QByteArray epochKey = hex(vectors::epochKey);
    PostID post = PostID::fromBytes(hex(vectors::post));
    CommentID comment = CommentID::fromBytes(hex(vectors::comment));
    UserID author = UserID::fromBytes(hex(vectors::userA));
    UserID commenter = UserID::fromBytes(hex(vectors::userB));

    Moments::PostHeader postHeader() const
    {
        // The first two values are version and suite, bytes 0 and 1 of the encoding. The one
        // extension takes 5 bytes: 1 for the type, 2 for the length and 2 for the value.
        return Moments::PostHeader{1, 1, post, author, 5, 1700000000123, 0, {TLV{1, hex("aabb")}}};
    }
    Moments::CommentHeader commentHeader() const
    {
        return Moments::CommentHeader{1, comment, post, author, commenter, 5, 1700000000789, CommentID()};
    }
};

} // namespace

TEST(MomentsTest, HeadersSealedItemsAndAttestationMatchTheVectors)
{
    MomentsFixture f;
    const QByteArray postHeader = f.postHeader().encode();
    EXPECT_EQ(postHeader.toHex(), vectors::postHeader);
    EXPECT_EQ(Moments::PostHeader::parse(postHeader), f.postHeader());
    const QByteArray commentHeader = f.commentHeader().encode();
    EXPECT_EQ(commentHeader.toHex(), vectors::commentHeader);
    EXPECT_EQ(Moments::CommentHeader::parse(commentHeader), f.commentHeader());

    // Post id and author are passed beside the header, so the caller has to supply matching ones
    // again when opening.
    const QByteArray post = Moments::sealPost(f.epochKey, f.post, f.author, postHeader, "{\"t\":\"hi\"}");
    EXPECT_EQ(post.toHex(), vectors::postSealed);
    EXPECT_EQ(Moments::openPost(f.epochKey, f.post, f.author, postHeader, post), "{\"t\":\"hi\"}");
    const QByteArray comment =
        Moments::sealComment(f.epochKey, f.post, f.comment, f.commenter, commentHeader, "{\"t\":\"ok\"}");
    EXPECT_EQ(comment.toHex(), vectors::commentSealed);
    EXPECT_EQ(Moments::openComment(f.epochKey, f.post, f.comment, f.commenter, commentHeader, comment), "{\"t\":\"ok\"}");
    const QByteArray like = Moments::sealLike(f.epochKey, f.post, f.commenter, "1");
    EXPECT_EQ(like.toHex(), vectors::likeSealed);
    // One byte of content plus the 16-byte tag.
    EXPECT_EQ(like.size(), 17);
    EXPECT_EQ(Moments::openLike(f.epochKey, f.post, f.commenter, like), "1");
    EXPECT_EQ(Moments::attestationBytes(f.comment, f.commenter, hex(vectors::commentSignature)).toHex(),
              vectors::attestationBytes);

    const auto authorKey = crypto::Ed25519PrivateKey::generate();
    // The signing key is random, so the signature itself cannot be pinned. Checking it with the
    // plain Ed25519 verifier against the fixed signing input shows that signPost signs exactly
    // those bytes.
    const QByteArray signature = Moments::signPost(authorKey, postHeader, post);
    EXPECT_TRUE(authorKey.publicKey().verify(signature, hex(vectors::postSigningInput)));
}

TEST(MomentsTest, ChangedInputsFailToOpenAndToVerify)
{
    MomentsFixture f;
    const QByteArray header = f.postHeader().encode();
    const QByteArray post = Moments::sealPost(f.epochKey, f.post, f.author, header, "body");
    QByteArray changedHeader = header;
    // Byte 40 lies inside the creation time, which occupies bytes 38 to 45.
    changedHeader[40] = char(changedHeader[40] ^ 1);
    // One input is wrong per entry: header, author, epoch key, a length below the 16-byte tag, and
    // the user of a like. All of them give the same error, so it does not tell which input was
    // wrong.
    const std::function<void()> opens[] = {
        [&] { Moments::openPost(f.epochKey, f.post, f.author, changedHeader, post); },
        [&] { Moments::openPost(f.epochKey, f.post, f.commenter, header, post); },
        [&] { Moments::openPost(QByteArray(32, 1), f.post, f.author, header, post); },
        [&] { Moments::openPost(f.epochKey, f.post, f.author, header, QByteArray(15, 0)); },
        [&] { Moments::openLike(f.epochKey, f.post, f.author, Moments::sealLike(f.epochKey, f.post, f.commenter, "1")); },
    };
    for (const auto& open : opens)
        EXPECT_EQ(thrown<ProtoError>(open), ProtoError::decryptionFailed());
    EXPECT_EQ(Moments::sealPost(f.epochKey, f.post, f.author, header, {}).size(), 16);

    const auto authorKey = crypto::Ed25519PrivateKey::generate();
    const auto commenterKey = crypto::Ed25519PrivateKey::generate();
    const QByteArray postSignature = Moments::signPost(authorKey, header, post);
    EXPECT_TRUE(Moments::verifyPost(authorKey.publicKey(), header, post, postSignature));
    QByteArray changedPost = post;
    // Only the first sealed byte differs; header and signature are the originals.
    changedPost[0] = char(changedPost[0] ^ 1);
    EXPECT_FALSE(Moments::verifyPost(authorKey.publicKey(), header, changedPost, postSignature));
    EXPECT_FALSE(Moments::verifyPost(authorKey.publicKey(), changedHeader, post, postSignature));
    // Signatures of 63 and 65 bytes are answered with false, so callers need not check the length
    // first.
    EXPECT_FALSE(Moments::verifyPost(authorKey.publicKey(), header, post, postSignature.left(63)));
    EXPECT_FALSE(Moments::verifyPost(authorKey.publicKey(), header, post, postSignature + 'x'));

    const QByteArray commentHeader = f.commentHeader().encode();
    const QByteArray comment = Moments::sealComment(f.epochKey, f.post, f.comment, f.commenter, commentHeader, "hi");
    const QByteArray commentSignature = Moments::signComment(commenterKey, commentHeader, comment);
    EXPECT_TRUE(Moments::verifyComment(commenterKey.publicKey(), commentHeader, comment, commentSignature));
    // This is a genuine signature, but by another key over other bytes.
    EXPECT_FALSE(Moments::verifyComment(commenterKey.publicKey(), commentHeader, comment, postSignature));
    // The order is fixed: the commenter signs first, because the attestation covers the comment
    // id, the commenter and that finished signature.
    const QByteArray attestation = Moments::signAttestation(authorKey, f.comment, f.commenter, commentSignature);
    EXPECT_TRUE(Moments::verifyAttestation(authorKey.publicKey(), f.comment, f.commenter, commentSignature, attestation));
    // The second signature is valid too, made by the same commenter for the same ids and header
    // but other content. The attestation must not carry over to it, which ties an attestation to
    // one exact version of a comment.
    const QByteArray otherSignature = Moments::signComment(commenterKey, commentHeader, Moments::sealComment(
        f.epochKey, f.post, f.comment, f.commenter, commentHeader, "other"));
    EXPECT_FALSE(Moments::verifyAttestation(authorKey.publicKey(), f.comment, f.commenter, otherSignature, attestation));
}

TEST(MomentsTest, HeaderCodecsRejectBadInput)
{
    MomentsFixture f;
    Moments::PostHeader plain = f.postHeader();
    plain.ext.clear();
    // The time is a signed 64-bit value, so -1 is stored as eight ff bytes and must come back as
    // -1.
    plain.createdAt = -1;
    const QByteArray bytes = plain.encode();
    // With no extensions only the fixed part remains, so 49 bytes is the shortest valid post
    // header.
    EXPECT_EQ(bytes.size(), 49);
    EXPECT_EQ(bytes.mid(38, 8).toHex(), "ffffffffffffffff");
    EXPECT_EQ(Moments::PostHeader::parse(bytes), plain);

    Moments::PostHeader big = plain;
    // There are two limits. A value of 65536 bytes does not fit the two-byte length of its own
    // TLV. A value of 65533 fits, but with its 3 bytes of type and length the area reaches 65536,
    // one over the total limit. At 65532 the area is exactly 65535 and encodes.
    big.ext = {TLV{1, QByteArray(65536, 0)}};
    EXPECT_EQ(thrown<ProtoError>([&] { big.encode(); }), ProtoError::malformed(QStringLiteral("post TLV 超长")));
    big.ext = {TLV{1, QByteArray(65533, 0)}};
    EXPECT_EQ(thrown<ProtoError>([&] { big.encode(); }), ProtoError::malformed(QStringLiteral("post ext 总长超过 65535")));
    big.ext = {TLV{1, QByteArray(65532, 0)}};
    EXPECT_EQ(big.encode().size(), 49 + 65535);

    const QByteArray withExt = f.postHeader().encode();
    QByteArray version2 = bytes, suite2 = bytes, shortArea = bytes;
    version2[0] = 2;
    suite2[1] = 2;
    // Byte 48 is the low byte of the extension length. It declares 2 bytes and 2 are appended, so
    // the lengths agree, yet a TLV needs 3 bytes before its value and parsing must stop there.
    shortArea[48] = 2;
    shortArea.append(QByteArray(2, 1));
    struct Case {
        QByteArray bytes;
        ProtoError error;
    };
    // The cut version of withExt still declares its 5 extension bytes but has 4 left, which gives
    // the mismatch (5, 4).
    const Case cases[] = {
        {bytes.left(48), ProtoError::malformed(QStringLiteral("postHdr 短于 49 字节"))},
        {version2, ProtoError::unsupportedVersion(2)},
        {suite2, ProtoError::unsupportedSuite(2)},
        {withExt.left(withExt.size() - 1), ProtoError::extLenMismatch(5, 4)},
        {shortArea, ProtoError::badTLV()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrown<ProtoError>([&] { Moments::PostHeader::parse(c.bytes); }), c.error);

    // A comment header has no extension area, so its length must be exactly 93 bytes; one byte
    // less and one byte more are both refused. Version 0 is tried at the right length so that the
    // length check cannot hide the version error.
    const QByteArray comment = f.commentHeader().encode();
    QByteArray version0 = comment;
    version0[0] = 0;
    EXPECT_EQ(thrown<ProtoError>([&] { Moments::CommentHeader::parse(comment.left(92)); }),
              ProtoError::malformed(QStringLiteral("commentHdr 应为 93 字节，实际 92")));
    EXPECT_EQ(thrown<ProtoError>([&] { Moments::CommentHeader::parse(comment + 'x'); }),
              ProtoError::malformed(QStringLiteral("commentHdr 应为 93 字节，实际 94")));
    EXPECT_EQ(thrown<ProtoError>([&] { Moments::CommentHeader::parse(version0); }), ProtoError::unsupportedVersion(0));
}
