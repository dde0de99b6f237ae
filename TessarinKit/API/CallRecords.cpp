/*
 * Reads relay credentials and the answer to a certificate update from JSON, and writes the
 * credentials back in the same shape.
 */
#include "TessarinKit/API/CallRecords.h"

#include <QJsonArray>

namespace tessarin {

TurnCredentials TurnCredentials::fromJson(const JsonReader& json)
{
    // A missing or null username or credential becomes nullopt, but one of another type still
    // throws.
    return TurnCredentials{json.stringArray(QStringLiteral("urls")), json.optionalString(QStringLiteral("username")),
                           json.optionalString(QStringLiteral("credential")), json.int64(QStringLiteral("ttl"))};
}

QJsonObject TurnCredentials::toJson() const
{
    QJsonObject out{{QStringLiteral("urls"), QJsonArray::fromStringList(urls)}, {QStringLiteral("ttl"), ttl}};
    // An absent value leaves its key out instead of writing null; a present but empty string is
    // still written, so fromJson restores the same record.
    if (username)
        out.insert(QStringLiteral("username"), *username);
    if (credential)
        out.insert(QStringLiteral("credential"), *credential);
    return out;
}

UpdateOwnDeviceCertificateResponse UpdateOwnDeviceCertificateResponse::fromJson(const JsonReader& json)
{
    return UpdateOwnDeviceCertificateResponse{json.string(QStringLiteral("deviceId")),
                                              json.string(QStringLiteral("platform")),
                                              json.int64(QStringLiteral("dirVersion")),
                                              json.string(QStringLiteral("dirHead"))};
}

} // namespace tessarin
