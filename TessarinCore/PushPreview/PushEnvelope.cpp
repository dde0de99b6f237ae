#include "TessarinCore/PushPreview/PushEnvelope.h"

#include "TessarinCore/Protocol/ProtoError.h"
#include "TessarinCore/PushPreview/PushJson.h"

#include <limits>

namespace tessarin {

PushEnvelope PushEnvelope::fromApnsPayload(const QByteArray& payload)
{
    if (payload.size() > maxPayloadSize)
        throw ProtoError::malformed(QStringLiteral("APNs payload exceeds 4 KB"));
    return fromJson(pushjson::parseObject(payload));
}

PushEnvelope PushEnvelope::fromJson(const QJsonObject& object)
{
    using namespace pushjson;
    PushEnvelope envelope;
    envelope.version = requiredInteger(object, QStringLiteral("v"), std::numeric_limits<qint32>::min(),
                                       std::numeric_limits<qint32>::max());
    envelope.header = requiredBytes(object, QStringLiteral("h"));
    envelope.wrappedKey = requiredBytes(object, QStringLiteral("w"));
    envelope.encryptedPreview = optionalBytes(object, QStringLiteral("p"));
    envelope.signature = requiredBytes(object, QStringLiteral("g"));
    envelope.ciphertextHash = requiredBytes(object, QStringLiteral("ch"));
    return envelope;
}

QJsonObject PushEnvelope::toJson() const
{
    QJsonObject object{
        {QStringLiteral("v"), version},
        {QStringLiteral("h"), pushjson::base64(header)},
        {QStringLiteral("w"), pushjson::base64(wrappedKey)},
        {QStringLiteral("g"), pushjson::base64(signature)},
        {QStringLiteral("ch"), pushjson::base64(ciphertextHash)},
    };
    if (encryptedPreview)
        object.insert(QStringLiteral("p"), pushjson::base64(*encryptedPreview));
    return object;
}

} // namespace tessarin
