#pragma once

#include "tools/testserver/Reply.h"
#include "tools/testserver/Request.h"

#include <QHash>
#include <QJsonObject>

namespace tessarin::testserver {

class Router;
struct ServerContext;

// Sealed files: begun, filled chunk by chunk at the exact next offset, committed with their
// size and SHA-256 checked, then readable by any signed-in device until they expire.
class BlobService {
public:
    explicit BlobService(ServerContext& context) : m_context(context) {}
    void addRoutes(Router& router);

    static constexpr int chunkSize = 256 * 1024;
    static constexpr qint64 maxBlobSize = 256LL * 1024 * 1024;
    static constexpr qint64 retentionMs = 30LL * 24 * 3600 * 1000;
    static constexpr qint64 unfinishedRetentionMs = 24LL * 3600 * 1000;

    // Test faults.
    void expire(const QString& blobId);
    void corrupt(const QString& blobId);

    QJsonObject save() const;
    void load(const QJsonObject& state);

private:
    struct Blob {
        QString ownerUserId;
        QString ownerDeviceId;
        int kind = 0;
        qint64 size = 0;
        QByteArray data;
        bool committed = false;
        qint64 expiresAt = 0;
    };

    Blob& ownBlob(const Request& request, const QString& blobId);
    void dropExpired();
    Reply begin(const Request& request);
    Reply putChunk(const Request& request);
    Reply commit(const Request& request);
    Reply download(const Request& request);
    Reply remove(const Request& request);

    ServerContext& m_context;
    QHash<QString, Blob> m_blobs;
};

} // namespace tessarin::testserver
