// Envelopes with their wraps, as delivered by the server and as kept in the outbox.
#include "TessarinCore/Protocol/Envelope.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    const auto envelope = fuzz::accepted<ProtoError>([&] { return Envelope::decode(input); });
    if (!envelope)
        return 0;
    // The encoding is canonical: what decodes re-encodes to the same bytes.
    fuzz::require(envelope->encode() == input, "an accepted envelope re-encodes differently");
    for (const Wrap& wrap : envelope->wraps)
        fuzz::require(envelope->narrowed(wrap.deviceID).has_value(), "a listed device has no wrap");
    return 0;
}
