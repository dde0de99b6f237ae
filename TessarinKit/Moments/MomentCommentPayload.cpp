/*
 * Turns a comment's text into JSON bytes and back; both directions must use the same key, and
 * decoding leaves validation to the JSON helpers.
 */
#include "TessarinKit/Moments/MomentCommentPayload.h"

#include "TessarinKit/Payload/PayloadJson.h"

namespace tessarin {

namespace pj = payloadjson;

QByteArray MomentCommentPayload::encoded() const
{
    return pj::write(QJsonObject{{QStringLiteral("text"), text}});
}

MomentCommentPayload MomentCommentPayload::decode(const QByteArray& bytes)
{
    return MomentCommentPayload{pj::requiredString(pj::parseObject(bytes), QStringLiteral("text"))};
}

} // namespace tessarin
