// The push service's payload that carries a notification preview.
#include "TessarinCore/PushPreview/PushEnvelope.h"
#include "TessarinCore/PushPreview/PushJson.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A refusal with either listed error leaves envelope empty and ends the run quietly.
    const auto envelope = fuzz::accepted<ProtoError, pushjson::DecodingError>(
        [&] { return PushEnvelope::fromApnsPayload(fuzz::bytesOf(data, size)); });
    // The envelope came in through fromApnsPayload but is read back through fromJson, so both
    // readers must agree on one value.
    if (envelope)
        fuzz::require(PushEnvelope::fromJson(envelope->toJson()) == *envelope, "an envelope does not round-trip");
    return 0;
}
