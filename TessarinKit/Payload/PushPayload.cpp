/*
 * Converts the push preview to and from a small JSON object with one-letter keys, using the shared
 * payload helpers for byte form and type checks. Decoding reports every malformed record as a
 * MessagePayload::DecodeError, so callers need not know the helpers' own exception.
 */
#include "TessarinKit/Payload/PushPayload.h"

#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Payload/PayloadJson.h"

#include <QJsonObject>

namespace tessarin {

namespace pj = payloadjson;

QByteArray PushPayload::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("s"), s);
    // Insertion order does not matter, as QJsonObject sorts its keys: without g the output runs b,
    // c, k, m, s.
    pj::putOptional(object, QStringLiteral("g"), g);
    pj::putOptional(object, QStringLiteral("b"), b);
    object.insert(QStringLiteral("c"), c);
    object.insert(QStringLiteral("m"), m);
    object.insert(QStringLiteral("k"), static_cast<qint64>(k));
    return pj::write(object);
}

PushPayload PushPayload::decode(const QByteArray& bytes)
{
    try {
        const QJsonObject object = pj::parseObject(bytes);
        PushPayload push;
        push.s = pj::requiredString(object, QStringLiteral("s"));
        push.g = pj::optionalString(object, QStringLiteral("g"));
        push.b = pj::optionalString(object, QStringLiteral("b"));
        push.c = pj::requiredString(object, QStringLiteral("c"));
        push.m = pj::requiredString(object, QStringLiteral("m"));
        // The range keeps the later cast to int lossless. Zero is a valid value, so only a missing
        // or null key throws below.
        const auto kind = pj::optionalInteger(object, QStringLiteral("k"), 0, 255);
        if (!kind)
            throw pj::MalformedError(QStringLiteral("缺少键 \"k\""));
        push.k = static_cast<int>(*kind);
        return push;
    } catch (const pj::MalformedError& error) {
        throw MessagePayload::DecodeError::malformed(error.description());
    }
}

} // namespace tessarin
