// Registration, login with a signed challenge, logout and the health query.
#include "TessarinKit/API/APIClient.h"

#include "TessarinKit/API/AccountRecords.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/EndpointSupport.h"

#include "Platform/Crypto/Ed25519.h"

#include <QPointer>

namespace tessarin {

namespace {
const QString kChallengePath = QStringLiteral("/v1/auth/challenge");
const QString kVerifyPath = QStringLiteral("/v1/auth/verify");

// The login signature covers the auth label, the challenge bytes and the raw device id.
QByteArray loginMessage(const QByteArray& nonce, const DeviceID& device)
{
    QByteArray message(Proto::DS::auth.data(), qsizetype(Proto::DS::auth.size()));
    message += nonce;
    message += device.toByteArray();
    return message;
}
} // namespace

QCoro::Task<RegisterResponse> APIClient::registerAccount(RegisterRequest request)
{
    const QString path = QStringLiteral("/v1/register");
    const Response response = co_await send(QStringLiteral("POST"), path, request.toJson(), {}, false);
    co_return api::decodeResponse(path, response.body, RegisterResponse::fromJson);
}

QCoro::Task<VerifyResponse> APIClient::authenticate(DeviceID deviceID, const crypto::Ed25519PrivateKey& signingKey)
{
    // The key is copied before the first suspension: the caller's may not outlive it.
    const crypto::Ed25519PrivateKey key = signingKey;
    // The client may be gone when an answer comes: nothing is sent on or kept in it then.
    const QPointer<APIClient> self(this);
    const Response challenge = co_await send(QStringLiteral("GET"), kChallengePath, std::nullopt, {}, false);
    const QString nonceText = api::decodeResponse(kChallengePath, challenge.body, [](const JsonReader& json) {
        json.int64(QStringLiteral("expiresIn"));
        return json.string(QStringLiteral("nonce"));
    });
    if (!self)
        throw OperationCancelled();
    const std::optional<QByteArray> nonce = base64::decodeStrict(nonceText);
    if (!nonce)
        throw APIError::decoding(QStringLiteral("challenge nonce 不是合法 base64"));

    const QByteArray signature = key.sign(loginMessage(*nonce, deviceID));
    const QJsonObject verify{
        {QStringLiteral("deviceId"), deviceID.hex()},
        {QStringLiteral("nonce"), nonceText},
        {QStringLiteral("sig"), base64::encode(signature)},
    };
    const Response answer = co_await send(QStringLiteral("POST"), kVerifyPath, verify, {}, false);
    VerifyResponse result = api::decodeResponse(kVerifyPath, answer.body, VerifyResponse::fromJson);
    if (!self)
        throw OperationCancelled();
    m_token = result.token;
    co_return result;
}

QCoro::Task<void> APIClient::logout()
{
    const QPointer<APIClient> self(this);
    co_await send(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"), std::nullopt, {}, true);
    if (self)
        m_token.reset();
}

QCoro::Task<Health> APIClient::health()
{
    const QString path = QStringLiteral("/healthz");
    const Response response = co_await send(QStringLiteral("GET"), path, std::nullopt, {}, false);
    co_return api::decodeResponse(path, response.body, Health::fromJson);
}

} // namespace tessarin
