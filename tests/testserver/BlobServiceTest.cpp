/*
 * Exercises blob storage over HTTP: an upload is begun with its full size, filled in chunks at the
 * next free offset and committed against a SHA-256 digest, and only then can it be fetched. Alice
 * owns the uploads, while bob shows what another account may do: download a committed blob, but
 * not add to it or delete it. The helpers each send one request and return the result unchecked,
 * so the tests can also call them in a wrong order. Expiry and corruption are brought about
 * through the server's test control.
 */
#include "tests/testserver/ServerFixture.h"

#include "Platform/Crypto/Sha256.h"

namespace tessarin::testserver::test {
namespace {

class BlobServiceTest : public ServerFixture {
protected:
    void SetUp() override
    {
        // The base's own set-up comes before the sign-ups, which send requests to its server.
        ServerFixture::SetUp();
        alice = signedUp(QStringLiteral("alice"));
        bob = signedUp(QStringLiteral("bob"));
    }
    HttpResult begin(const QString& blobId, qint64 size)
    {
        return call(QStringLiteral("POST"), QStringLiteral("/v1/blobs"),
                    {{QStringLiteral("blobId"), blobId}, {QStringLiteral("kind"), 0}, {QStringLiteral("size"), size}},
                    alice.device().token);
    }
    // An empty `token` stands for alice's, so this helper cannot be used to send a chunk without
    // any token.
    HttpResult put(const QString& blobId, qint64 offset, const QByteArray& chunk, const QString& token = {})
    {
        return callRaw(QStringLiteral("PUT"), QStringLiteral("/v1/blobs/%1?offset=%2").arg(blobId).arg(offset), chunk,
                       token.isEmpty() ? alice.device().token : token);
    }
    // The digest travels as base64 of its raw bytes, not as hex.
    HttpResult commit(const QString& blobId, const QByteArray& digest)
    {
        return call(QStringLiteral("POST"), QStringLiteral("/v1/blobs/%1/commit").arg(blobId),
                    {{QStringLiteral("sha256"), QString::fromLatin1(digest.toBase64())}}, alice.device().token);
    }
    HttpResult download(const QString& blobId, const TestAccount& who)
    {
        return call(QStringLiteral("GET"), QStringLiteral("/v1/blobs/%1").arg(blobId), {}, who.devices[0].token);
    }

    TestAccount alice;
    TestAccount bob;
    // 1500 bytes whose letter changes at 1000, where the tests split the chunks, so a lost or
    // misplaced chunk would show in the downloaded bytes.
    const QByteArray content = QByteArray(1000, 'a') + QByteArray(500, 'b');
};

TEST_F(BlobServiceTest, TakesChunksOnlyAtTheNextOffsetAndServesTheBlobOnceCommitted)
{
    const QString blobId = BlobID::random().hex();
    const HttpResult begun = begin(blobId, content.size());
    ASSERT_EQ(begun.status, 200);
    EXPECT_GE(begun.json().value(QStringLiteral("chunkSize")).toInt(), 65536);

    EXPECT_EQ(put(blobId, 0, content.left(1000)).status, 204);
    struct Case {
        const char* name;
        qint64 offset;
        QByteArray chunk;
        int status;
    };
    // The server holds 1000 of 1500 bytes here. Offset 1001 leaves a gap of one byte and 999
    // overlaps by one, both 409. The last case has the right offset but 501 bytes, which would
    // make 1501, so it gets 413.
    const std::vector<Case> refused = {
        {"gap after the received bytes", 1001, content.mid(1001), 409},
        {"overlap with the received bytes", 999, content.mid(999), 409},
        {"repeat of the first chunk", 0, content.left(1000), 409},
        {"past the declared size", 1000, content.mid(1000) + "x", 413},
    };
    for (const Case& c : refused)
        EXPECT_EQ(put(blobId, c.offset, c.chunk).status, c.status) << c.name;
    // Offset and bytes are the right ones; only the token differs, so the 403 is about ownership.
    EXPECT_EQ(put(blobId, 1000, content.mid(1000), bob.device().token).status, 403) << "another account's chunk";

    EXPECT_EQ(download(blobId, bob).status, 404) << "an uncommitted blob was served";
    // Succeeds only if none of the refused chunks above moved the offset or stored a byte.
    EXPECT_EQ(put(blobId, 1000, content.mid(1000)).status, 204);
    const HttpResult committed = commit(blobId, crypto::Sha256::hash(content));
    ASSERT_EQ(committed.status, 200);
    EXPECT_EQ(committed.json().value(QStringLiteral("size")).toInteger(), content.size());

    const HttpResult fetched = download(blobId, bob);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, content);
    // A committed id stays taken, even for its owner and with another size.
    EXPECT_EQ(begin(blobId, 10).errorCode(), QStringLiteral("blob_exists"));
}

TEST_F(BlobServiceTest, CommitChecksSizeAndDigest)
{
    const QString blobId = BlobID::random().hex();
    ASSERT_EQ(begin(blobId, content.size()).status, 200);
    ASSERT_EQ(put(blobId, 0, content.left(1000)).status, 204);
    // The digest matches the 1000 bytes received, so the refusal can only come from the declared
    // 1500.
    EXPECT_EQ(commit(blobId, crypto::Sha256::hash(content.left(1000))).errorCode(), QStringLiteral("size_mismatch"));
    ASSERT_EQ(put(blobId, 1000, content.mid(1000)).status, 204);
    // Now the size is right and the digest wrong. Neither failed commit discards the upload: the
    // missing chunk was still taken after the first, and the correct digest is accepted after this
    // one.
    EXPECT_EQ(commit(blobId, crypto::Sha256::hash(content + "x")).errorCode(), QStringLiteral("hash_mismatch"));
    EXPECT_EQ(download(blobId, alice).status, 404);
    EXPECT_EQ(commit(blobId, crypto::Sha256::hash(content)).status, 200);

    // An empty file is begun and committed without a chunk.
    const QString emptyId = BlobID::random().hex();
    ASSERT_EQ(begin(emptyId, 0).status, 200);
    EXPECT_EQ(commit(emptyId, crypto::Sha256::hash({})).status, 200);
    EXPECT_EQ(download(emptyId, bob).status, 200);
}

TEST_F(BlobServiceTest, DeletedExpiredAndCorruptedBlobs)
{
    // Uploads the content as a single chunk. It uses EXPECT because the ASSERT macros return
    // without a value, which does not compile in a lambda that returns the id.
    const auto upload = [&] {
        const QString blobId = BlobID::random().hex();
        EXPECT_EQ(begin(blobId, content.size()).status, 200);
        EXPECT_EQ(put(blobId, 0, content).status, 204);
        EXPECT_EQ(commit(blobId, crypto::Sha256::hash(content)).status, 200);
        return blobId;
    };
    const QString deleted = upload();
    // Bob's attempt has to come before alice's, while there is still a blob to refuse him.
    EXPECT_EQ(call(QStringLiteral("DELETE"), QStringLiteral("/v1/blobs/") + deleted, {}, bob.device().token).status, 403);
    EXPECT_EQ(call(QStringLiteral("DELETE"), QStringLiteral("/v1/blobs/") + deleted, {}, alice.device().token).status, 204);
    EXPECT_EQ(download(deleted, alice).status, 404);

    const QString expired = upload();
    control().expireBlob(expired);
    EXPECT_EQ(download(expired, bob).status, 404);

    const QString corrupted = upload();
    // The damaged blob is still served with 200 and its full length, so a client can notice the
    // damage only by checking the content.
    control().corruptBlob(corrupted);
    const HttpResult fetched = download(corrupted, bob);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body.size(), content.size());
    EXPECT_NE(fetched.body, content);
}

} // namespace
} // namespace tessarin::testserver::test
