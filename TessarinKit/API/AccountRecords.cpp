/*
 * Turns a registration record into the JSON object that is sent, and builds three answer records
 * from a JsonReader. A missing key or a value of the wrong type throws while the record is being
 * built, so no half-filled answer comes back.
 */
#include "TessarinKit/API/AccountRecords.h"

namespace tessarin {

QJsonObject RegisterRequest::toJson() const
{
    // spkId is widened because QJsonValue has no constructor for unsigned 32-bit numbers; as
    // qint64 even 4294967295 stays exact.
    return QJsonObject{
        {QStringLiteral("inviteCode"), inviteCode},
        {QStringLiteral("username"), username},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("ikSigPub"), ikSigPub},
        {QStringLiteral("ikDhPub"), ikDhPub},
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("deviceCert"), deviceCert},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("spkId"), qint64(spkId)},
        {QStringLiteral("spkPub"), spkPub},
        {QStringLiteral("spkSig"), spkSig},
        {QStringLiteral("spkExpiresAt"), spkExpiresAt},
    };
}

RegisterResponse RegisterResponse::fromJson(const JsonReader& json)
{
    // Fields are filled by position, so the reads must follow the order of declaration: two
    // swapped strings would still compile.
    return RegisterResponse{json.string(QStringLiteral("userId")), json.string(QStringLiteral("username")),
                            json.int64(QStringLiteral("dirVersion")), json.string(QStringLiteral("dirHead"))};
}

VerifyResponse VerifyResponse::fromJson(const JsonReader& json)
{
    return VerifyResponse{json.string(QStringLiteral("token")), json.string(QStringLiteral("userId")),
                          json.string(QStringLiteral("deviceId")), json.int64(QStringLiteral("expiresIn"))};
}

Health Health::fromJson(const JsonReader& json)
{
    return Health{json.boolean(QStringLiteral("ok")), json.int64(QStringLiteral("conns")),
                  json.int64(QStringLiteral("serverTime"))};
}

} // namespace tessarin
