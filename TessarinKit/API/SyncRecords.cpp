/*
 * Reads and writes sync items and reads pages of them, copying the sealed text and the domain
 * number without checking either.
 */
#include "TessarinKit/API/SyncRecords.h"

namespace tessarin {

SyncItemDTO SyncItemDTO::fromJson(const JsonReader& json)
{
    return SyncItemDTO{json.int64(QStringLiteral("domain")), json.string(QStringLiteral("itemId")),
                       json.int64(QStringLiteral("rev")), json.string(QStringLiteral("ct")),
                       json.int64(QStringLiteral("updatedAt"))};
}

QJsonObject SyncItemDTO::toJson() const
{
    return QJsonObject{
        {QStringLiteral("domain"), domain}, {QStringLiteral("itemId"), itemId},
        {QStringLiteral("rev"), rev},       {QStringLiteral("ct"), ct},
        {QStringLiteral("updatedAt"), updatedAt},
    };
}

SyncPageDTO SyncPageDTO::fromJson(const JsonReader& json)
{
    // The next value is required even when the page holds no items, so each decoded page gives the
    // caller a position to continue from.
    return SyncPageDTO{json.objectArray<SyncItemDTO>(QStringLiteral("items"), SyncItemDTO::fromJson),
                       json.int64(QStringLiteral("next"))};
}

} // namespace tessarin
