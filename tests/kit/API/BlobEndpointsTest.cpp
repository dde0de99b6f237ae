// Chunked upload (begin, chunks, commit), streamed download and delete of blobs.
#include "tests/kit/API/APIClientFixture.h"
#include "tests/support/TempFolder.h"

#include "TessarinKit/API/BlobRecords.h"

#include "TessarinCore/Protocol/ClientReleaseIdentity.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace tessarin;
using namespace tessarin::test;

namespace {
class BlobEndpointsTest : public APIClientFixture {
protected:
    const BlobID blob = BlobID::fromHex(kOtherHex);
    // Made-up bytes, not the hash of a test file. The upload passes on the digest it is given, so
    // the commit must carry exactly these 32 bytes.
    const QByteArray digest = QByteArray(32, '\x5a');
    TempFolder folder;

    // The bytes repeat every 251 positions, which does not divide the 64 KiB chunk size, so chunks
    // that are swapped or shifted change the content. Offset 0 holds 0, for example, while offset
    // 65536 holds 65536 * 7 % 251 = 175.
    QString fileOf(qsizetype size)
    {
        QByteArray content(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            content[i] = char(i * 7 % 251);
        const QString path = folder.filePath(QStringLiteral("sealed-%1").arg(size));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }
    static QByteArray fileContent(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    static QByteArray begun(qint64 chunkSize)
    {
        return QStringLiteral(R"({"blobId":"b","chunkSize":%1,"expiresAt":null})").arg(chunkSize).toUtf8();
    }
    // Collects the PUT requests of the whole test in the order they arrived, not just those of the
    // latest upload.
    QList<RecordedRequest> chunks() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest& request : server.requests())
            if (request.method == "PUT")
                out.append(request);
        return out;
    }
};
const QByteArray kCommitted = R"({"blobId":"b","size":200000})";
} // namespace

TEST_F(BlobEndpointsTest, UploadsInClampedChunksAndCommitsTheDigest)
{
    signIn();
    struct Case {
        qint64 serverChunkSize;
        QList<qint64> offsets;
    };
    // The server proposes a chunk size and the client raises small ones to 64 KiB, so 1000 gives
    // the same offsets as 65536. The file of 200000 bytes then needs four chunks, the last
    // starting at 3 * 65536 = 196608. The two large sizes exceed the file, which goes out as one
    // chunk.
    const Case cases[] = {
        {65536, {0, 65536, 131072, 196608}},
        {1000, {0, 65536, 131072, 196608}},
        {10000000, {0}},
        {1048576, {0}},
    };
    const QString file = fileOf(200000);
    const QByteArray content = fileContent(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverChunkSize);
        // Requests of earlier rows stay recorded, so this row's share starts at this index.
        const qsizetype before = server.requests().size();
        server.enqueue(200, begun(c.serverChunkSize));
        for (qsizetype i = 0; i < c.offsets.size(); ++i)
            server.enqueue(204, "");
        server.enqueue(200, kCommitted);
        QList<std::pair<qint64, qint64>> progress;
        run(client->uploadBlob(blob, file, APIClient::BlobKind::moment, digest,
                               [&progress](qint64 sent, qint64 total) { progress.append({sent, total}); }));

        const QList<RecordedRequest> sent = server.requests().mid(before);
        // One request to begin, one for each chunk and one to commit.
        ASSERT_EQ(sent.size(), c.offsets.size() + 2);
        EXPECT_EQ(sent.first().path, "/v1/blobs");
        EXPECT_EQ(sent.first().json(), (QJsonObject{{"blobId", kOtherHex}, {"kind", 4}, {"size", 200000}}));
        QByteArray reassembled;
        for (qsizetype i = 0; i < c.offsets.size(); ++i) {
            const RecordedRequest& chunk = sent[i + 1];
            EXPECT_EQ(chunk.method, "PUT");
            EXPECT_EQ(chunk.path, "/v1/blobs/" + kOtherHex);
            EXPECT_EQ(chunk.query, QStringLiteral("offset=%1").arg(c.offsets[i]));
            EXPECT_EQ(chunk.header("Content-Type"), "application/octet-stream");
            EXPECT_EQ(chunk.header("Authorization"), "Bearer tok-123");
            EXPECT_EQ(chunk.header("X-QELV-Platform"), "macos");
            // Progress counts the bytes sent so far, including this chunk, against the file size:
            // with four chunks it starts at 65536 of 200000 and ends at 200000 of 200000.
            EXPECT_EQ(progress.value(i), std::make_pair(c.offsets[i] + chunk.body.size(), qint64(200000)));
            reassembled += chunk.body;
        }
        EXPECT_EQ(reassembled, content);
        EXPECT_EQ(sent.last().method, "POST");
        EXPECT_EQ(sent.last().path, "/v1/blobs/" + kOtherHex + "/commit");
        EXPECT_EQ(sent.last().json(), (QJsonObject{{"sha256", QString::fromLatin1(digest.toBase64())}}));
    }
    // Index 3 is the fourth chunk of the first row, which holds what is left: 200000 - 196608 =
    // 3392 bytes.
    EXPECT_EQ(chunks().at(3).body.size(), 3392) << "the last of four 64 KiB chunks";
}

TEST_F(BlobEndpointsTest, AnEmptyFileIsBegunAndCommittedWithoutChunks)
{
    signIn();
    // Two answers suffice, one to begin and one to commit. A stray chunk request would take the
    // answer meant for the commit.
    server.enqueue(200, begun(65536));
    server.enqueue(200, R"({"blobId":"b","size":0})");
    run(client->uploadBlob(blob, fileOf(0), APIClient::BlobKind::attachment, digest));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].json()["size"].toInteger(), 0);
    EXPECT_TRUE(chunks().isEmpty());
}

TEST_F(BlobEndpointsTest, FailuresStopTheUploadBeforeCommit)
{
    signIn();
    const QString file = fileOf(200000);

    // Without chunkSize the file cannot be divided, so the upload has to end before its first
    // chunk.
    server.enqueue(200, R"({"blobId":"b"})");
    const auto undecodable = apiFailure(client->uploadBlob(blob, file, APIClient::BlobKind::moment, digest));
    EXPECT_EQ(undecodable.text(), R"(/v1/blobs: missing key "chunkSize")");
    EXPECT_TRUE(chunks().isEmpty());

    server.enqueue(200, begun(65536));
    // The first chunk is accepted and the second refused, so the failure falls in the middle of
    // the upload.
    server.enqueue(204, "");
    server.enqueue(503, "busy \xe2\x80\x94 later");
    const auto unavailable = apiFailure(client->uploadBlob(blob, file, APIClient::BlobKind::moment, digest));
    EXPECT_EQ(unavailable.kind(), APIClient::APIError::Kind::http);
    EXPECT_EQ(unavailable.status(), 503);
    // Chunk errors do not read the JSON envelope. The code is a fixed name for the step, and the
    // message is the response body as text.
    EXPECT_EQ(unavailable.code(), "put_chunk");
    EXPECT_EQ(unavailable.message(), QStringLiteral("busy — later"));
    EXPECT_EQ(routes->failed, QList<QUrl>{server.baseURL()});
    // Both come from this upload, as the one before it sent no chunk.
    EXPECT_EQ(chunks().size(), 2);
    EXPECT_EQ(server.last().method, "PUT") << "no commit after a failed chunk";

    QSignalSpy announced(&ClientReleaseIdentity::instance(), &ClientReleaseIdentity::upgradeRequired);
    // The upgrade announcement has to work for chunk uploads too, even when the body cannot be
    // read as text.
    server.enqueue(426, "\xff\xfe");
    const auto outdated = apiFailure(client->putBlobChunk(blob, 0, "x"));
    EXPECT_EQ(outdated.status(), 426);
    EXPECT_EQ(outdated.message(), "") << "a body that is not UTF-8 gives an empty message";
    EXPECT_EQ(announced.count(), 1);

    server.enqueue(401, "");
    EXPECT_EQ(apiFailure(client->putBlobChunk(blob, 0, "x")).kind(), APIClient::APIError::Kind::unauthorized);

    // A file that cannot be found is a local problem, so it surfaces as a filesystem error and not
    // as an APIError.
    EXPECT_THROW(run(client->uploadBlob(blob, folder.filePath("missing"), APIClient::BlobKind::moment, digest)),
                 std::filesystem::filesystem_error);
}

TEST_F(BlobEndpointsTest, CancellingBetweenChunksStopsWithoutCommit)
{
    signIn();
    server.enqueue(200, begun(65536));
    server.enqueue(204, "");
    std::stop_source stop;
    // The progress callback requests the stop after the first chunk, so the upload has to notice
    // it before sending the second. Between requests a stop ends as OperationCancelled, whereas
    // one that interrupts a plain send() gives a transport error.
    failure<OperationCancelled>(client->uploadBlob(blob, fileOf(200000), APIClient::BlobKind::moment, digest,
                                                  [&stop](qint64, qint64) { stop.request_stop(); }, stop.get_token()));
    EXPECT_EQ(server.requests().size(), 2) << "begin and one chunk";
}

TEST_F(BlobEndpointsTest, WithoutATokenNoTransferStarts)
{
    // Each of the three entry points is tried on its own. The upload uses a file that exists, so
    // the missing token is the reason it fails.
    EXPECT_EQ(apiFailure(client->putBlobChunk(blob, 0, "x")).kind(), APIClient::APIError::Kind::unauthorized);
    EXPECT_EQ(apiFailure(client->downloadBlob(blob, folder.filePath("out"))).kind(),
              APIClient::APIError::Kind::unauthorized);
    EXPECT_EQ(apiFailure(client->uploadBlob(blob, fileOf(10), APIClient::BlobKind::moment, digest)).kind(),
              APIClient::APIError::Kind::unauthorized);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(BlobEndpointsTest, DownloadsReplaceTheDestinationOnlyWhenComplete)
{
    signIn();
    const QString destination = folder.filePath("blob.bin");
    {
        QFile old(destination);
        old.open(QIODevice::WriteOnly);
        old.write("old content");
    }
    const QByteArray payload(300000, '\x42');
    server.enqueue(200, payload);
    run(client->downloadBlob(blob, destination));
    EXPECT_EQ(server.last().method, "GET");
    EXPECT_EQ(server.last().path, "/v1/blobs/" + kOtherHex);
    EXPECT_FALSE(server.last().hasQuery);
    EXPECT_FALSE(server.last().hasHeader("Content-Type"));
    EXPECT_EQ(fileContent(destination), payload);
    // Neither the group nor others may read the downloaded file, so masking out their read bits
    // has to leave nothing.
    EXPECT_EQ(QFile(destination).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The answer holds a full envelope, but downloads do not use it: the code is the fixed name of
    // the step and the message stays empty.
    server.enqueue(404, R"({"error":{"code":"gone","message":"expired"}})");
    const auto missing = apiFailure(client->downloadBlob(blob, destination));
    EXPECT_EQ(missing.status(), 404);
    EXPECT_EQ(missing.code(), "download");
    EXPECT_EQ(missing.message(), "");

    // Some bytes arrive before the connection ends. They may not reach the destination, which must
    // still hold the earlier payload.
    server.enqueue(CannedResponse::truncated(200, "partial"));
    EXPECT_EQ(apiFailure(client->downloadBlob(blob, destination)).kind(), APIClient::APIError::Kind::transport);

    EXPECT_EQ(fileContent(destination), payload) << "failed downloads leave the destination alone";
    // Hidden files are listed as well, so a partial file with a leading dot would be found.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"blob.bin"}) << "no partial files left";
}

TEST_F(BlobEndpointsTest, ADownloadLongerThanItsBlobIsCutOffAndLeavesNothing)
{
    signIn();
    const QString destination = folder.filePath("blob.bin");
    // The caller's limit for the download, 1 MiB, far below the 256 MiB the server offers. The
    // check on streamed bytes allows a quarter of that, 64 MiB, to leave room for data already in
    // the socket buffers.
    constexpr qint64 bound = 1024 * 1024;
    constexpr qint64 endless = 256LL * 1024 * 1024;
    for (const OversizedAnswer& c : oversizedAnswers(endless)) {
        SCOPED_TRACE(c.name);
        const qint64 before = server.streamedBytes();
        server.enqueue(c.response);
        EXPECT_EQ(apiFailure(client->downloadBlob(blob, destination, {}, bound)).kind(),
                  APIClient::APIError::Kind::decoding);
        EXPECT_LT(server.streamedBytes() - before, endless / 4);
        // The destination did not exist before, so the folder has to be empty and not merely free
        // of partial files.
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing kept on disk";
    }
}

TEST_F(BlobEndpointsTest, DeletesAndNamesKinds)
{
    signIn();
    server.enqueue(204, "");
    run(client->deleteBlob(blob));
    EXPECT_EQ(server.last().method, "DELETE");
    EXPECT_EQ(server.last().path, "/v1/blobs/" + kOtherHex);

    // 5 and 0 are known kinds, while 6 and -1 lie just outside them. An unknown number has to give
    // no kind at all and not fall back to a default.
    EXPECT_EQ(blobKindFromRaw(5), APIClient::BlobKind::profile);
    EXPECT_EQ(blobKindFromRaw(0), APIClient::BlobKind::attachment);
    EXPECT_FALSE(blobKindFromRaw(6));
    EXPECT_FALSE(blobKindFromRaw(-1));
}
