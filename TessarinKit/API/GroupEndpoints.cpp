// A group's chain on the server: append, read state, read operations, send members.
#include "TessarinKit/API/APIClient.h"

#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/EndpointSupport.h"
#include "TessarinKit/API/GroupOpRejection.h"
#include "TessarinKit/API/GroupRecords.h"

namespace tessarin {

namespace {
// Base of every group request; callers append `/ops` or `/members`, or use it bare for the group's
// state.
QString groupPath(const ConversationID& group)
{
    return QStringLiteral("/v1/groups/") + group.hex();
}
} // namespace

// Returns normally once the server has taken the operation. A 409 becomes a GroupOpRejection that
// carries the server's epoch, which takes a second request to learn.
QCoro::Task<void> APIClient::appendGroupOp(ConversationID group, quint32 epoch, QByteArray op)
{
    const QJsonObject body{{QStringLiteral("epoch"), qint64(epoch)}, {QStringLiteral("op"), base64::encode(op)}};
    // Carries the code out of the handler, since co_await is not allowed inside a catch block.
    std::optional<QString> refusedCode;
    try {
        co_await send(QStringLiteral("POST"), groupPath(group) + QStringLiteral("/ops"), body, {}, true);
        co_return;
    } catch (const APIError& error) {
        // Other failures pass through unchanged.
        if (error.kind() != APIError::Kind::http || error.status() != 409)
            throw;
        refusedCode = error.code();
    }
    // If this request fails, its own error reaches the caller instead of the rejection.
    const GroupInfoResponse info = co_await groupInfo(group);
    // With the server at epoch 7, `epoch_gap` throws gap(7); any other code counts as a conflict
    // and throws conflict(7).
    if (*refusedCode == QLatin1String("epoch_gap"))
        throw GroupOpRejection::gap(info.epoch);
    throw GroupOpRejection::conflict(info.epoch);
}

QCoro::Task<APIClient::GroupInfoResponse> APIClient::groupInfo(ConversationID group)
{
    const QString path = groupPath(group);
    const Response response = co_await send(QStringLiteral("GET"), path, std::nullopt, {}, true);
    co_return api::decodeResponse(path, response.body, GroupInfoResponse::fromJson);
}

QCoro::Task<APIClient::GroupOpsResponse> APIClient::groupOps(ConversationID group, qint64 since)
{
    const QString path = groupPath(group) + QStringLiteral("/ops");
    // Sent as decimal text, unlike the epochs in the POST bodies, which are JSON numbers.
    const QueryItems query{{QStringLiteral("since"), QString::number(since)}};
    const Response response = co_await send(QStringLiteral("GET"), path, std::nullopt, query, true);
    co_return api::decodeResponse(path, response.body, GroupOpsResponse::fromJson);
}

QCoro::Task<void> APIClient::postGroupMembers(ConversationID group, quint32 epoch, QList<UserID> members)
{
    // hexArray keeps the order of the members and does not drop duplicates.
    const QJsonObject body{{QStringLiteral("epoch"), qint64(epoch)}, {QStringLiteral("userIds"), api::hexArray(members)}};
    co_await send(QStringLiteral("POST"), groupPath(group) + QStringLiteral("/members"), body, {}, true);
}

} // namespace tessarin
