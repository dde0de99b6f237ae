#pragma once

#include "TessarinCore/Json/JsonReader.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace tessarin {

// One sealed account-sync item as the server holds it. The domain number is not checked here.
struct SyncItemDTO {
    qint64 domain = 0;
    QString itemId;
    qint64 rev = 0;
    QString ct;
    qint64 updatedAt = 0;

    static SyncItemDTO fromJson(const JsonReader& json);
    QJsonObject toJson() const;
    bool operator==(const SyncItemDTO&) const = default;
};

struct SyncPageDTO {
    QList<SyncItemDTO> items;
    qint64 next = 0; // "since" of the following pull

    static SyncPageDTO fromJson(const JsonReader& json);
};

// A write either stored the item or lost to a concurrent one.
struct SyncPutOutcome {
    enum class Kind { accepted, conflict };
    Kind kind = Kind::accepted;
    SyncItemDTO item; // as the server now holds it

    bool operator==(const SyncPutOutcome&) const = default;
};

} // namespace tessarin
