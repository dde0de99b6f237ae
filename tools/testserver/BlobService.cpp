/*
 * Stores uploaded blobs in memory and takes each through begin, putChunk and commit, after which
 * download serves it. Changing or removing a blob goes through ownBlob, which checks that it
 * exists and belongs to the caller's account, while download asks only that it is committed. There
 * is no timer: expired entries are dropped when a request next looks at the table. Requests that
 * change a blob call markChanged on the shared context.
 */
#include "tools/testserver/BlobService.h"

#include "tools/testserver/ApiError.h"
#include "tools/testserver/JsonReader.h"
#include "tools/testserver/PathIds.h"
#include "tools/testserver/Router.h"
#include "tools/testserver/ServerContext.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/WireBytes.h"

#include "Platform/Crypto/Sha256.h"

#include <QJsonArray>

namespace tessarin::testserver {

namespace {
// The one kind whose committed bytes count against the quota set through the test control.
constexpr int favoriteKind = 3;
}

void BlobService::addRoutes(Router& router)
{
    using A = Router::Access;
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/blobs"), A::Token, [this](const Request& r) { return begin(r); });
    router.add(QStringLiteral("PUT"), QStringLiteral("/v1/blobs/*"), A::Token, [this](const Request& r) { return putChunk(r); });
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/blobs/*/commit"), A::Token, [this](const Request& r) { return commit(r); });
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/blobs/*"), A::Token, [this](const Request& r) { return download(r); });
    router.add(QStringLiteral("DELETE"), QStringLiteral("/v1/blobs/*"), A::Token, [this](const Request& r) { return remove(r); });
}

void BlobService::dropExpired()
{
    const qint64 now = ServerContext::now();
    // An entry whose expiry equals the current time is dropped too, which is what lets expire work
    // by setting the expiry to now.
    m_blobs.removeIf([now](const auto& entry) { return entry.value().expiresAt <= now; });
}

// Gives 404 for a missing or expired blob and 403 for one of another account. Ownership goes by
// user, not device, so another device of the same account may continue an upload. The reference
// points into m_blobs and must not be used after an insert or removal there.
BlobService::Blob& BlobService::ownBlob(const Request& request, const QString& blobId)
{
    dropExpired();
    auto it = m_blobs.find(blobId);
    if (it == m_blobs.end())
        throw ApiError::notFound();
    if (it->ownerUserId != request.who().userId)
        throw ApiError::forbidden();
    return *it;
}

Reply BlobService::begin(const Request& request)
{
    dropExpired();
    const JsonReader body(request.body);
    const QString blobId = body.id(QStringLiteral("blobId"));
    const int kind = int(body.integer(QStringLiteral("kind"), 0, 5));
    const qint64 size = body.integer(QStringLiteral("size"), 0, maxBlobSize);

    const QString owner = request.who().userId;
    if (kind == favoriteKind && m_context.control && m_context.control->favoriteQuotaBytes() >= 0) {
        // The sum starts with the new blob's declared size and adds the committed favorites of the
        // same user; unfinished uploads are not counted. With a quota of 100 and 70 in use, a size
        // of 30 passes and 40 is refused with 507. A negative quota, or no test control, means no
        // limit.
        qint64 used = size;
        for (const Blob& blob : m_blobs) {
            if (blob.ownerUserId == owner && blob.kind == favoriteKind && blob.committed)
                used += blob.size;
        }
        if (used > m_context.control->favoriteQuotaBytes())
            throw ApiError(507, QStringLiteral("user_quota"), QStringLiteral("favorites storage quota exceeded"));
    }

    const auto existing = m_blobs.constFind(blobId);
    // An unfinished upload of the same account starts over; anything else keeps its id.
    if (existing != m_blobs.cend() && (existing->committed || existing->ownerUserId != request.who().userId))
        throw ApiError(409, QStringLiteral("blob_exists"), QStringLiteral("blob id already in use"));

    // A fresh record replaces an unfinished one under the same id, so its received bytes are gone,
    // the next offset is 0 and the shorter retention for unfinished uploads starts again.
    Blob blob;
    blob.ownerUserId = request.who().userId;
    blob.ownerDeviceId = request.who().deviceId;
    blob.kind = kind;
    blob.size = size;
    blob.expiresAt = ServerContext::now() + unfinishedRetentionMs;
    m_blobs.insert(blobId, blob);
    m_context.markChanged();
    return Reply::json({{QStringLiteral("blobId"), blobId},
                        {QStringLiteral("chunkSize"), chunkSize},
                        {QStringLiteral("expiresAt"), blob.expiresAt}});
}

Reply BlobService::putChunk(const Request& request)
{
    Blob& blob = ownBlob(request, pathId(request, 0));
    bool ok = false;
    const qint64 offset = request.query.queryItemValue(QStringLiteral("offset")).toLongLong(&ok);
    if (!ok)
        throw ApiError::badRequest(QStringLiteral("offset is missing or not a number"));
    if (blob.committed)
        throw ApiError(409, QStringLiteral("already_committed"), QStringLiteral("blob is already committed"));
    // Chunks must arrive in order without gaps or overlap. With 262144 bytes stored, only offset
    // 262144 is accepted; resending the chunk at offset 0 gets a 409 whose message names the
    // expected offset.
    if (offset != blob.data.size())
        throw ApiError(409, QStringLiteral("bad_offset"),
                       QStringLiteral("expected offset %1").arg(blob.data.size()));
    // An empty chunk would make no progress. A blob declared with size 0 needs no chunk and can be
    // committed straight after begin.
    if (request.body.isEmpty())
        throw ApiError::badRequest(QStringLiteral("empty chunk"));
    // For a declared size of 300000 with 262144 bytes stored, the next chunk may hold at most
    // 37856 bytes.
    if (offset + request.body.size() > blob.size)
        throw ApiError(413, QStringLiteral("too_large"), QStringLiteral("chunk runs past the declared size"));
    blob.data.append(request.body);
    m_context.markChanged();
    return Reply::noContent();
}

// Committing again with the same digest gives the same answer, so a client that missed the first
// reply can repeat the request.
Reply BlobService::commit(const Request& request)
{
    const QString blobId = pathId(request, 0);
    Blob& blob = ownBlob(request, blobId);
    const QByteArray digest = JsonReader(request.body).bytes(QStringLiteral("sha256"), 32);
    if (!blob.committed) {
        // Checked before the hash, so an incomplete upload is reported with its byte counts rather
        // than as a hash mismatch.
        if (blob.data.size() != blob.size)
            throw ApiError(409, QStringLiteral("size_mismatch"),
                           QStringLiteral("received %1 of %2 bytes").arg(blob.data.size()).arg(blob.size));
        if (crypto::Sha256::hash(blob.data) != digest)
            throw ApiError(409, QStringLiteral("hash_mismatch"), QStringLiteral("SHA-256 does not match the uploaded bytes"));
        blob.committed = true;
        // The full retention runs from the commit, replacing the shorter one set by begin. A
        // repeated commit does not extend it.
        blob.expiresAt = ServerContext::now() + retentionMs;
        m_context.markChanged();
    } else if (crypto::Sha256::hash(blob.data) != digest) {
        // The stored bytes are hashed again here, so a repeated commit also fails after corrupt
        // has changed them.
        throw ApiError(409, QStringLiteral("hash_mismatch"), QStringLiteral("SHA-256 does not match the uploaded bytes"));
    }
    return Reply::json({{QStringLiteral("blobId"), blobId},
                        {QStringLiteral("size"), blob.size},
                        {QStringLiteral("expiresAt"), blob.expiresAt}});
}

Reply BlobService::download(const Request& request)
{
    dropExpired();
    const auto it = m_blobs.constFind(pathId(request, 0));
    // An unfinished upload looks the same as a missing one, even to its owner.
    if (it == m_blobs.cend() || !it->committed)
        throw ApiError::notFound();
    return Reply::bytes(it->data);
}

Reply BlobService::remove(const Request& request)
{
    const QString blobId = pathId(request, 0);
    // Called only for its checks; it throws before anything is removed. Both finished and
    // unfinished blobs can be deleted.
    ownBlob(request, blobId);
    m_blobs.remove(blobId);
    m_context.markChanged();
    return Reply::noContent();
}

// The blob stays in the table until the next request that drops expired entries. An unknown id is
// ignored.
void BlobService::expire(const QString& blobId)
{
    auto it = m_blobs.find(blobId);
    if (it != m_blobs.end())
        it->expiresAt = ServerContext::now();
}

// Flips the lowest bit of the middle byte, index 5 of 10 bytes, so the size stays right and only a
// content check notices. A second call restores the original byte; an empty blob is left alone.
void BlobService::corrupt(const QString& blobId)
{
    auto it = m_blobs.find(blobId);
    if (it != m_blobs.end() && !it->data.isEmpty())
        it->data[it->data.size() / 2] = char(it->data[it->data.size() / 2] ^ 0x01);
}

// Unfinished uploads are saved with the bytes received so far, so they can continue at the same
// offset after load.
QJsonObject BlobService::save() const
{
    QJsonObject blobs;
    for (auto it = m_blobs.cbegin(); it != m_blobs.cend(); ++it) {
        blobs.insert(it.key(), QJsonObject{{QStringLiteral("ownerUserId"), it->ownerUserId},
                                           {QStringLiteral("ownerDeviceId"), it->ownerDeviceId},
                                           {QStringLiteral("kind"), it->kind},
                                           {QStringLiteral("size"), it->size},
                                           {QStringLiteral("data"), b64(it->data)},
                                           {QStringLiteral("committed"), it->committed},
                                           {QStringLiteral("expiresAt"), it->expiresAt}});
    }
    return blobs;
}

// Blobs that expired in the meantime are loaded as well and go at the next dropExpired.
void BlobService::load(const QJsonObject& state)
{
    for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        Blob blob;
        blob.ownerUserId = object.value(QStringLiteral("ownerUserId")).toString();
        blob.ownerDeviceId = object.value(QStringLiteral("ownerDeviceId")).toString();
        blob.kind = object.value(QStringLiteral("kind")).toInt();
        blob.size = object.value(QStringLiteral("size")).toInteger();
        blob.data = QByteArray::fromBase64(object.value(QStringLiteral("data")).toString().toLatin1());
        blob.committed = object.value(QStringLiteral("committed")).toBool();
        blob.expiresAt = object.value(QStringLiteral("expiresAt")).toInteger();
        m_blobs.insert(it.key(), blob);
    }
}

} // namespace tessarin::testserver
