// The opened account hand-over of a device link, as the new device reads it.
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinCore/Json/JsonDecodeError.h"
#include "TessarinKit/DeviceLink/LinkPayload.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::decodeRejectingOnlyWith<JsonDecodeError>([&] {
        const LinkPayload payload = LinkPayload::fromJson(fuzz::bytesOf(data, size));
        base64::decodeStrict(payload.adk);
        if (payload.history)
            base64::decodeStrict(payload.history->key);
    });
    return 0;
}
