/*
 * Converts a push envelope between its compact JSON form and the struct. An APNs payload is
 * checked for size, parsed into an object and passed to fromJson(), whose keys toJson() mirrors.
 */
#include "TessarinCore/PushPreview/PushEnvelope.h"
#include "TessarinCore/Identifiers/Base64.h"

#include "TessarinCore/Protocol/ProtoError.h"
#include "TessarinCore/PushPreview/PushJson.h"

#include <limits>

namespace tessarin {

PushEnvelope PushEnvelope::fromApnsPayload(const QByteArray& payload)
{
    // Tested before parsing, so an oversized payload costs no JSON work; one of exactly
    // maxPayloadSize bytes is still accepted.
    if (payload.size() > maxPayloadSize)
        throw ProtoError::malformed(QStringLiteral("APNs payload exceeds 4 KB"));
    return fromJson(pushjson::parseObject(payload));
}

PushEnvelope PushEnvelope::fromJson(const QJsonObject& object)
{
    using namespace pushjson;
    PushEnvelope envelope;
    // The bounds only keep the number within 32 bits; no particular version is singled out here.
    envelope.version = requiredInteger(object, QStringLiteral("v"), std::numeric_limits<qint32>::min(),
                                       std::numeric_limits<qint32>::max());
    envelope.header = requiredBytes(object, QStringLiteral("h"));
    envelope.wrappedKey = requiredBytes(object, QStringLiteral("w"));
    // The only field that may be unset; toJson() then omits the key.
    envelope.encryptedPreview = optionalBytes(object, QStringLiteral("p"));
    envelope.signature = requiredBytes(object, QStringLiteral("g"));
    envelope.ciphertextHash = requiredBytes(object, QStringLiteral("ch"));
    return envelope;
}

QJsonObject PushEnvelope::toJson() const
{
    QJsonObject object{
        {QStringLiteral("v"), version},
        {QStringLiteral("h"), base64::encode(header)},
        {QStringLiteral("w"), base64::encode(wrappedKey)},
        {QStringLiteral("g"), base64::encode(signature)},
        {QStringLiteral("ch"), base64::encode(ciphertextHash)},
    };
    if (encryptedPreview)
        object.insert(QStringLiteral("p"), base64::encode(*encryptedPreview));
    return object;
}

} // namespace tessarin
