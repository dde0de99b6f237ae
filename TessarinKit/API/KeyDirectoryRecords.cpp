/*
 * Turns directory answers into plain records and an add-device request into JSON. Decoding runs
 * from the outside in: a directory reads its devices, and each device reads its current and
 * previous prekeys through the same prekey reader. A failure at any depth throws out of the
 * outermost call, so no half-filled record is returned. Keys, certificates and signatures are
 * copied as text without being decoded.
 */
#include "TessarinKit/API/KeyDirectoryRecords.h"

namespace tessarin {

PrekeyDTO PrekeyDTO::fromJson(const JsonReader& json)
{
    // The values fill the members by position, so this order must follow the declaration in the
    // header. Two swapped strings would still compile.
    return PrekeyDTO{json.uint32(QStringLiteral("id")), json.string(QStringLiteral("pub")),
                     json.string(QStringLiteral("sig")), json.int64(QStringLiteral("expiresAt"))};
}

DeviceDTO DeviceDTO::fromJson(const JsonReader& json)
{
    DeviceDTO device;
    device.deviceId = json.string(QStringLiteral("deviceId"));
    device.platform = json.int64(QStringLiteral("platform"));
    device.cert = json.string(QStringLiteral("cert"));
    // A missing or null prekey leaves the member empty and the device still decodes.
    if (const auto prekey = json.optionalObject(QStringLiteral("signedPrekey")))
        device.signedPrekey = PrekeyDTO::fromJson(*prekey);
    // A missing key gives none while [] gives an empty list, and the record's operator== treats
    // the two as different.
    device.prevPrekeys = json.optionalObjectArray<PrekeyDTO>(QStringLiteral("prevPrekeys"), PrekeyDTO::fromJson);
    return device;
}

DirectoryDTO DirectoryDTO::fromJson(const JsonReader& json)
{
    DirectoryDTO directory;
    directory.userId = json.string(QStringLiteral("userId"));
    directory.username = json.string(QStringLiteral("username"));
    directory.ikSigPub = json.string(QStringLiteral("ikSigPub"));
    directory.ikDhPub = json.string(QStringLiteral("ikDhPub"));
    directory.devices = json.objectArray<DeviceDTO>(QStringLiteral("devices"), DeviceDTO::fromJson);
    directory.dirVersion = json.int64(QStringLiteral("dirVersion"));
    directory.dirHead = json.string(QStringLiteral("dirHead"));
    return directory;
}

QJsonObject AddDeviceRequest::toJson() const
{
    return QJsonObject{
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("deviceCert"), deviceCert},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("spkId"), qint64(spkId)},
        {QStringLiteral("spkPub"), spkPub},
        {QStringLiteral("spkSig"), spkSig},
        {QStringLiteral("spkExpiresAt"), spkExpiresAt},
    };
}

OwnDeviceDTO OwnDeviceDTO::fromJson(const JsonReader& json)
{
    // Here platform is text, while in DeviceDTO it is a number.
    return OwnDeviceDTO{json.string(QStringLiteral("deviceId")), json.string(QStringLiteral("platform")),
                        json.int64(QStringLiteral("createdAt")),  json.int64(QStringLiteral("lastSeenAt")),
                        json.boolean(QStringLiteral("online")),   json.boolean(QStringLiteral("current"))};
}

} // namespace tessarin
