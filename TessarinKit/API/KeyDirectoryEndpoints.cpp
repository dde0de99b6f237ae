// Key directories, the account's devices, signed prekeys and the push token. All need a token.
#include "TessarinKit/API/APIClient.h"

#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/EndpointSupport.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"

namespace tessarin {

// The GET carries no body, since the user is named by the hex id in the path. The fromJson
// function is handed over as the reader, so the record parses itself.
QCoro::Task<DirectoryDTO> APIClient::directory(UserID user)
{
    const QString path = QStringLiteral("/v1/keys/") + user.hex();
    const Response response = co_await send(QStringLiteral("GET"), path, std::nullopt, {}, true);
    co_return api::decodeResponse(path, response.body, DirectoryDTO::fromJson);
}

QCoro::Task<QList<DirectoryDTO>> APIClient::directories(QList<UserID> users)
{
    // Returns before any request is made, so an empty list costs no round trip.
    if (users.isEmpty())
        co_return QList<DirectoryDTO>{};
    const QString path = QStringLiteral("/v1/keys/bulk");
    const QJsonObject body{{QStringLiteral("userIds"), api::hexArray(users)}};
    const Response response = co_await send(QStringLiteral("POST"), path, body, {}, true);
    co_return api::decodeResponse(path, response.body, [](const JsonReader& json) {
        // One record that fails to decode makes the whole call fail, because the exception leaves
        // the loop that builds the list. The records keep the server's order and are not matched
        // against the ids asked for, so use each record's userId rather than its position.
        return json.objectArray<DirectoryDTO>(QStringLiteral("directories"), DirectoryDTO::fromJson);
    });
}

QCoro::Task<void> APIClient::addDevice(AddDeviceRequest request)
{
    // The answer is not read; the call ending without an exception is all the caller learns.
    co_await send(QStringLiteral("POST"), QStringLiteral("/v1/devices"), request.toJson(), {}, true);
}

QCoro::Task<void> APIClient::revokeDevice(DeviceID device)
{
    co_await send(QStringLiteral("POST"), QStringLiteral("/v1/devices/%1/revoke").arg(device.hex()), std::nullopt, {},
                  true);
}

QCoro::Task<QList<OwnDeviceDTO>> APIClient::ownDevices()
{
    const QString path = QStringLiteral("/v1/devices");
    const Response response = co_await send(QStringLiteral("GET"), path, std::nullopt, {}, true);
    co_return api::decodeResponse(path, response.body, [](const JsonReader& json) {
        // These records describe the account's own devices and have another shape than DeviceDTO,
        // with no certificate or prekeys.
        return json.objectArray<OwnDeviceDTO>(QStringLiteral("devices"), OwnDeviceDTO::fromJson);
    });
}

QCoro::Task<void> APIClient::uploadPrekey(quint32 id, QByteArray publicKey, QByteArray signature, qint64 expiresAt)
{
    // The quint32 id is widened to qint64 because QJsonValue has no unsigned constructor. An int
    // could not hold the upper half of the range, such as 4294967295. The key and signature travel
    // as base64 text.
    const QJsonObject body{
        {QStringLiteral("spkId"), qint64(id)},
        {QStringLiteral("spkPub"), base64::encode(publicKey)},
        {QStringLiteral("spkSig"), base64::encode(signature)},
        {QStringLiteral("spkExpiresAt"), expiresAt},
    };
    co_await send(QStringLiteral("POST"), QStringLiteral("/v1/prekeys"), body, {}, true);
}

QCoro::Task<void> APIClient::registerPushToken(QString token, QString env)
{
    const QJsonObject body{{QStringLiteral("token"), token}, {QStringLiteral("env"), env}};
    co_await send(QStringLiteral("POST"), QStringLiteral("/v1/apns/token"), body, {}, true);
}

QCoro::Task<void> APIClient::unregisterPushToken()
{
    // The request names no push token, so nothing has to be kept locally in order to unregister.
    co_await send(QStringLiteral("DELETE"), QStringLiteral("/v1/apns/token"), std::nullopt, {}, true);
}

} // namespace tessarin
