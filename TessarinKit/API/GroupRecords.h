#pragma once

#include "TessarinCore/Json/JsonReader.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace tessarin {

// One signed group operation as the server keeps it; "op" is base64 of the signed bytes.
struct GroupOpDTO {
    qint64 epoch = 0;
    QString op;

    static GroupOpDTO fromJson(const JsonReader& json);
    QJsonObject toJson() const;
    bool operator==(const GroupOpDTO&) const = default;
};

struct GroupOpsResponse {
    qint64 epoch = 0; // the server's current epoch
    QList<GroupOpDTO> ops;

    static GroupOpsResponse fromJson(const JsonReader& json);
};

struct GroupInfoResponse {
    QString convId;
    qint64 epoch = 0;
    qint64 memberCount = 0;

    static GroupInfoResponse fromJson(const JsonReader& json);
};

} // namespace tessarin
