/*
 * Converts group operations and group state between JSON and records. The signed bytes stay base64
 * text throughout, so decoding them is left to whoever uses the record.
 */
#include "TessarinKit/API/GroupRecords.h"

namespace tessarin {

GroupOpDTO GroupOpDTO::fromJson(const JsonReader& json)
{
    return GroupOpDTO{json.int64(QStringLiteral("epoch")), json.string(QStringLiteral("op"))};
}

QJsonObject GroupOpDTO::toJson() const
{
    return QJsonObject{{QStringLiteral("epoch"), epoch}, {QStringLiteral("op"), op}};
}

GroupOpsResponse GroupOpsResponse::fromJson(const JsonReader& json)
{
    // Each element is read by GroupOpDTO::fromJson, so one malformed operation fails the whole
    // answer instead of being skipped.
    return GroupOpsResponse{json.int64(QStringLiteral("epoch")),
                            json.objectArray<GroupOpDTO>(QStringLiteral("ops"), GroupOpDTO::fromJson)};
}

GroupInfoResponse GroupInfoResponse::fromJson(const JsonReader& json)
{
    return GroupInfoResponse{json.string(QStringLiteral("convId")), json.int64(QStringLiteral("epoch")),
                             json.int64(QStringLiteral("memberCount"))};
}

} // namespace tessarin
