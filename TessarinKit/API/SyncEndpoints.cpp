// Account-sync items: one write with conflict detection, and paged pulls.
#include "TessarinKit/API/APIClient.h"

#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/EndpointSupport.h"
#include "TessarinKit/API/SyncRecords.h"

namespace tessarin {

namespace {
const QString kSyncPath = QStringLiteral("/v1/sync");
// The HTTP status for a write that lost to a newer one.
constexpr int kConflict = 409;
}

QCoro::Task<APIClient::SyncPutOutcome> APIClient::putSyncItem(Proto::SyncDomain domain, SyncItemID itemID, qint64 rev,
                                                              QByteArray ciphertext, std::stop_token stop)
{
    // With domain 3 the path becomes /v1/sync/3/ followed by the item's hex. The hex holds no
    // percent sign, so chaining the arg calls cannot disturb a placeholder.
    const QString path = QStringLiteral("/v1/sync/%1/%2").arg(static_cast<int>(domain)).arg(itemID.hex());
    const QJsonObject body{{QStringLiteral("rev"), rev}, {QStringLiteral("ct"), base64::encode(ciphertext)}};
    // Listing the conflict status lets its body reach the decoder below, as it carries the item
    // the server holds.
    const QSet<int> accepted{kConflict};
    const Response response = co_await send(QStringLiteral("PUT"), path, body, {}, true, accepted, stop);
    co_return api::decodeResponse(kSyncPath, response.body, [&response](const JsonReader& json) {
        // The two answers differ in shape: a conflict wraps the server's item under "current",
        // while an accepted write is the item itself at the top level.
        if (response.status == kConflict)
            return SyncPutOutcome{SyncPutOutcome::Kind::conflict,
                                  SyncItemDTO::fromJson(json.object(QStringLiteral("current")))};
        return SyncPutOutcome{SyncPutOutcome::Kind::accepted, SyncItemDTO::fromJson(json)};
    });
}

QCoro::Task<APIClient::SyncPageDTO> APIClient::syncItems(qint64 since, qint64 limit)
{
    QueryItems query{{QStringLiteral("since"), QString::number(since)}};
    // A limit below 1 is left out, whereas since is sent even when it is 0.
    if (limit >= 1)
        query.append({QStringLiteral("limit"), QString::number(limit)});
    const Response response = co_await send(QStringLiteral("GET"), kSyncPath, std::nullopt, query, true);
    co_return api::decodeResponse(kSyncPath, response.body, SyncPageDTO::fromJson);
}

} // namespace tessarin
