// TURN credentials, the VoIP push token and the own device certificate.
#include "TessarinKit/API/APIClient.h"

#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/CallRecords.h"
#include "TessarinKit/API/EndpointSupport.h"

namespace tessarin {

namespace {
// Shared by registering and unregistering, which differ in method and in where the kind is put.
const QString kPushTokenPath = QStringLiteral("/v1/apns/token");
}

QCoro::Task<TurnCredentials> APIClient::turnCredentials()
{
    // Kept in a local because it serves twice: for the request and as the prefix of a decoding
    // error, such as `/v1/turn/credentials: missing key "ttl"`.
    const QString path = QStringLiteral("/v1/turn/credentials");
    const Response response = co_await send(QStringLiteral("GET"), path, std::nullopt, {}, true);
    co_return api::decodeResponse(path, response.body, TurnCredentials::fromJson);
}

QCoro::Task<void> APIClient::registerVoIPToken(QString token, QString env)
{
    // The kind is fixed here and must stay the same as in unregisterVoIPToken's query.
    const QJsonObject body{
        {QStringLiteral("token"), token}, {QStringLiteral("env"), env}, {QStringLiteral("kind"), QStringLiteral("voip")}};
    co_await send(QStringLiteral("POST"), kPushTokenPath, body, {}, true);
}

QCoro::Task<void> APIClient::unregisterVoIPToken()
{
    // This DELETE carries no body, so the kind goes into the query.
    const QueryItems query{{QStringLiteral("kind"), QStringLiteral("voip")}};
    co_await send(QStringLiteral("DELETE"), kPushTokenPath, std::nullopt, query, true);
}

QCoro::Task<APIClient::UpdateOwnDeviceCertificateResponse>
APIClient::updateOwnDeviceCertificate(Proto::Platform platform, QByteArray certificate)
{
    const QString path = QStringLiteral("/v1/devices/self/certificate");
    // The platform is sent as its number, though the answer's platform is read as a string. The
    // certificate is raw bytes and needs base64 to fit into JSON.
    const QJsonObject body{
        {QStringLiteral("platform"), static_cast<int>(platform)},
        {QStringLiteral("deviceCert"), base64::encode(certificate)},
    };
    const Response response = co_await send(QStringLiteral("PUT"), path, body, {}, true);
    co_return api::decodeResponse(path, response.body, UpdateOwnDeviceCertificateResponse::fromJson);
}

} // namespace tessarin
