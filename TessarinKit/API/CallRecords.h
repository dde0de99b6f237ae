#pragma once

#include "TessarinCore/Json/JsonReader.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// Relay servers for calls, handed to the media stack as ICE servers.
struct TurnCredentials {
    QList<QString> urls;
    std::optional<QString> username;
    std::optional<QString> credential;
    qint64 ttl = 0;

    static TurnCredentials fromJson(const JsonReader& json);
    QJsonObject toJson() const;
    bool operator==(const TurnCredentials&) const = default;
};

struct UpdateOwnDeviceCertificateResponse {
    QString deviceId;
    QString platform;
    qint64 dirVersion = 0;
    QString dirHead;

    static UpdateOwnDeviceCertificateResponse fromJson(const JsonReader& json);
};

} // namespace tessarin
