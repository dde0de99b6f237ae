/*
 * Holds the accepted like bodies as function-local statics, each built on first use and then
 * shared by reference, and tests a body against them byte for byte.
 */
#include "TessarinKit/Moments/MomentLikePayload.h"

namespace tessarin {

const QByteArray& MomentLikePayload::plaintext()
{
    static const QByteArray body("1");
    return body;
}

const QByteArray& MomentLikePayload::legacyEmpty()
{
    static const QByteArray body("{}");
    return body;
}

const QByteArray& MomentLikePayload::legacyTyped()
{
    static const QByteArray body(R"({"t":"like"})");
    return body;
}

bool MomentLikePayload::isValid(const QByteArray& body)
{
    return body == plaintext() || body == legacyEmpty() || body == legacyTyped();
}

} // namespace tessarin
