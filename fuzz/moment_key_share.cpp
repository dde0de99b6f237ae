// The body of a moments key request or share from a peer.
#include "TessarinKit/Moments/MomentKeyRequest.h"
#include "TessarinKit/Payload/PayloadJson.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

// Decodes a key request and checks that encoding it preserves both its value and its validity.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    if (const auto request = fuzz::accepted<payloadjson::MalformedError>([&] { return MomentKeyRequest::decode(input); })) {
        // Decoding and validity are separate: a request that decodes but is not valid must still
        // round-trip, and stay invalid.
        const bool valid = request->isValid();
        const MomentKeyRequest again = MomentKeyRequest::decode(request->encoded());
        fuzz::require(again == *request, "a key request does not round-trip");
        fuzz::require(again.isValid() == valid, "validity changed on the way through");
    }
    return 0;
}
