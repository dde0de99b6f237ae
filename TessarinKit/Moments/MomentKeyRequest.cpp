/*
 * Turns key requests and shares into JSON and back, and judges their values separately. decode()
 * only requires the fields to be present with the right JSON type, so a decoded request still has
 * to pass isValid() before its ids are relied on.
 */
#include "TessarinKit/Moments/MomentKeyRequest.h"

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Payload/PayloadJson.h"

#include <limits>

namespace tessarin {

namespace pj = payloadjson;

namespace {

// Uses fromHex only for its exception: the parsed id is dropped and a throw becomes false.
template <typename ID>
bool parses(const QString& text)
{
    try {
        ID::fromHex(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Accepts epochs from 0 to 4294967295; the wider qint64 field can hold -1 or 4294967296, which are
// refused here. `mek` is not looked at.
bool MomentKeyRequest::isValid() const
{
    return parses<MessageID>(requestId) && parses<UserID>(owner) && parses<PostID>(postId) && epochId >= 0
        && epochId <= std::numeric_limits<quint32>::max();
}

QByteArray MomentKeyRequest::encoded() const
{
    QJsonObject object{{QStringLiteral("requestId"), requestId},
                       {QStringLiteral("owner"), owner},
                       {QStringLiteral("epochId"), epochId},
                       {QStringLiteral("postId"), postId}};
    pj::putOptional(object, QStringLiteral("mek"), mek);
    return pj::write(object);
}

MomentKeyRequest MomentKeyRequest::decode(const QByteArray& bytes)
{
    const QJsonObject object = pj::parseObject(bytes);
    MomentKeyRequest request;
    request.requestId = pj::requiredString(object, QStringLiteral("requestId"));
    request.owner = pj::requiredString(object, QStringLiteral("owner"));
    request.epochId = pj::requiredInteger(object, QStringLiteral("epochId"));
    request.postId = pj::requiredString(object, QStringLiteral("postId"));
    request.mek = pj::optionalString(object, QStringLiteral("mek"));
    return request;
}

} // namespace tessarin
