// Chunked blob upload, streamed download and delete. Chunks and downloads carry raw bytes, so
// they build their requests here, with the same headers, token rule and status handling.
#include "TessarinKit/API/APIClient.h"

#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/API/EndpointSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tessarin {

namespace {
constexpr qint64 kMinChunkSize = 64 * 1024;
constexpr qint64 kMaxChunkSize = 4 * 1024 * 1024;
constexpr double kChunkTimeout = 120;
constexpr double kDownloadTimeout = 300;
// What a download's reply holds unread: Qt's network thread reads no further until the main
// thread has written it, so one write never takes long, however far the network is ahead.
constexpr qint64 kDownloadBufferSize = 256 * 1024;

QString blobPath(const BlobID& blob)
{
    return QStringLiteral("/v1/blobs/") + blob.hex();
}

[[noreturn]] void throwFileError(const QString& what, const QString& path, const QFileDevice& file)
{
    throw std::filesystem::filesystem_error((what + QStringLiteral(": ") + file.errorString()).toStdString(),
                                            std::filesystem::path(path.toStdString()),
                                            std::make_error_code(std::errc::io_error));
}

// Deletes its reply on a later turn; one that its network manager deleted already is left alone.
class ReplyHandle {
public:
    explicit ReplyHandle(QNetworkReply* reply) : m_reply(reply) {}
    ~ReplyHandle()
    {
        if (m_reply) {
            m_reply->disconnect();
            m_reply->deleteLater();
        }
    }
    ReplyHandle(const ReplyHandle&) = delete;
    ReplyHandle& operator=(const ReplyHandle&) = delete;
    QNetworkReply* get() const { return m_reply; }
    QNetworkReply* operator->() const { return m_reply; }

private:
    QPointer<QNetworkReply> m_reply;
};
} // namespace

QCoro::Task<APIClient::BeginBlobResponse> APIClient::beginBlob(BlobID blobID, BlobKind kind, qint64 size)
{
    const QString path = QStringLiteral("/v1/blobs");
    const QJsonObject body{
        {QStringLiteral("blobId"), blobID.hex()},
        {QStringLiteral("kind"), static_cast<int>(kind)},
        {QStringLiteral("size"), size},
    };
    const Response response = co_await send(QStringLiteral("POST"), path, body, {}, true);
    co_return api::decodeResponse(path, response.body, BeginBlobResponse::fromJson);
}

QCoro::Task<APIClient::CommitBlobResponse> APIClient::commitBlob(BlobID blobID, QByteArray sha256)
{
    const QString path = blobPath(blobID) + QStringLiteral("/commit");
    const QJsonObject body{{QStringLiteral("sha256"), base64::encode(sha256)}};
    const Response response = co_await send(QStringLiteral("POST"), path, body, {}, true);
    co_return api::decodeResponse(path, response.body, CommitBlobResponse::fromJson);
}

QCoro::Task<void> APIClient::deleteBlob(BlobID blobID)
{
    co_await send(QStringLiteral("DELETE"), blobPath(blobID), std::nullopt, {}, true);
}

QCoro::Task<void> APIClient::putBlobChunk(BlobID blobID, qint64 offset, QByteArray data, std::stop_token stop)
{
    const QUrl base = co_await currentBaseURL();
    QNetworkRequest request =
        baseRequest(base, blobPath(blobID), {{QStringLiteral("offset"), QString::number(offset)}}, kChunkTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    authorize(request);

    const ReplyHandle reply(m_session->sendCustomRequest(request, "PUT", data));
    const int status = co_await finishTransfer(base, reply.get(), stop);
    if (status >= 200 && status <= 299)
        co_return;
    // The token was refused: logging in again is the way on (a revoked device learns it then).
    if (status == 401)
        throw APIError::unauthorized();
    const QByteArray body = reply->readAll();
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        text.clear();
    throw APIError::http(status, QStringLiteral("put_chunk"), text);
}

QCoro::Task<void> APIClient::uploadBlob(BlobID blobID, QString file, BlobKind kind, QByteArray sha256,
                                        Progress progress, std::stop_token stop)
{
    const qint64 size = static_cast<qint64>(std::filesystem::file_size(std::filesystem::path(file.toStdString())));
    // Each request after the first goes through this client, which may be gone by then.
    const QPointer<APIClient> self(this);
    const BeginBlobResponse begun = co_await beginBlob(blobID, kind, size);
    if (!self)
        throw OperationCancelled();
    const qint64 chunkSize = std::clamp(begun.chunkSize, kMinChunkSize, kMaxChunkSize);

    QFile input(file); // closed on every way out
    if (!input.open(QIODevice::ReadOnly))
        throwFileError(QStringLiteral("cannot open blob file"), file, input);
    qint64 offset = 0;
    while (offset < size) {
        if (stop.stop_requested())
            throw OperationCancelled();
        const QByteArray chunk = input.read(chunkSize);
        if (chunk.isEmpty()) {
            if (input.error() != QFileDevice::NoError)
                throwFileError(QStringLiteral("cannot read blob file"), file, input);
            break; // shorter than measured: commit what there is, the server decides
        }
        co_await putBlobChunk(blobID, offset, chunk, stop);
        if (!self)
            throw OperationCancelled();
        offset += chunk.size();
        if (progress)
            progress(offset, size);
    }
    co_await commitBlob(blobID, sha256);
}

QCoro::Task<void> APIClient::downloadBlob(BlobID blobID, QString destination, std::stop_token stop, qint64 maxBytes)
{
    const QUrl base = co_await currentBaseURL();
    QNetworkRequest request = baseRequest(base, blobPath(blobID), {}, kDownloadTimeout);
    authorize(request);

    // Streamed into a private file beside the destination, so the final rename stays on one disk.
    QTemporaryFile partial(QFileInfo(destination).absoluteDir().filePath(QStringLiteral(".blob-XXXXXX.part")));
    if (!partial.open())
        throwFileError(QStringLiteral("cannot create download file"), destination, partial);
    const ReplyHandle reply(m_session->get(request));
    reply->setReadBufferSize(kDownloadBufferSize);
    bool writeFailed = false;
    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(), [&partial, &writeFailed, r = reply.get()] {
        const QByteArray data = r->readAll();
        if (!writeFailed && partial.write(data) != data.size())
            writeFailed = true;
    });
    // Nothing much past what the blob can hold reaches the disk.
    const int status = co_await finishBoundedTransfer(base, reply.get(), stop, maxBytes, blobPath(blobID),
                                                      [&partial] { return partial.size(); });
    if (status < 200 || status > 299) {
        if (status == 401)
            throw APIError::unauthorized();
        throw APIError::http(status, QStringLiteral("download"), QString());
    }
    const QByteArray rest = reply->readAll();
    if (writeFailed || partial.write(rest) != rest.size() || !partial.flush())
        throwFileError(QStringLiteral("cannot write download file"), destination, partial);
    partial.close();
    QFile::remove(destination);
    if (!partial.rename(destination))
        throwFileError(QStringLiteral("cannot move download into place"), destination, partial);
    partial.setAutoRemove(false);
}

} // namespace tessarin
