#pragma once

#include "TessarinCore/Json/JsonReader.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// Directory records arrive untrusted: keys stay base64 text until the verifier checks them.
struct PrekeyDTO {
    quint32 id = 0;
    QString pub;
    QString sig;
    qint64 expiresAt = 0;

    static PrekeyDTO fromJson(const JsonReader& json);
    bool operator==(const PrekeyDTO&) const = default;
};

struct DeviceDTO {
    QString deviceId;
    qint64 platform = 0;
    QString cert;
    std::optional<PrekeyDTO> signedPrekey;
    std::optional<QList<PrekeyDTO>> prevPrekeys;

    static DeviceDTO fromJson(const JsonReader& json);
    bool operator==(const DeviceDTO&) const = default;
};

struct DirectoryDTO {
    QString userId;
    QString username;
    QString ikSigPub;
    QString ikDhPub;
    QList<DeviceDTO> devices;
    qint64 dirVersion = 0;
    QString dirHead;

    static DirectoryDTO fromJson(const JsonReader& json);
    bool operator==(const DirectoryDTO&) const = default;
};

// Built by the device-link flow when a new device joins the account.
struct AddDeviceRequest {
    QString deviceId;
    QString deviceCert;
    qint64 platform = 0;
    quint32 spkId = 0;
    QString spkPub;
    QString spkSig;
    qint64 spkExpiresAt = 0;

    QJsonObject toJson() const;
};

struct OwnDeviceDTO {
    QString deviceId;
    QString platform; // "ios", "macos", "windows", "android" or whatever the server sends
    qint64 createdAt = 0;
    qint64 lastSeenAt = 0; // 0 or less: never seen
    bool online = false;
    bool current = false;

    static OwnDeviceDTO fromJson(const JsonReader& json);
    bool operator==(const OwnDeviceDTO&) const = default;
};

} // namespace tessarin
