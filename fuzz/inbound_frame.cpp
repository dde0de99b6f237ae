// Binary WebSocket messages from the server.
#include "TessarinCore/Protocol/Frame.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

// Decodes the input as one inbound frame and, for an error frame, also converts its raw code,
// which can be a number no one defined; both steps may throw only ProtoError.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::decodeRejectingOnlyWith<ProtoError>([&] {
        const Frame::Inbound frame = Frame::decodeInbound(fuzz::bytesOf(data, size));
        if (const auto* error = std::get_if<Frame::Error>(&frame))
            Frame::codeFromRaw(error->code);
    });
    return 0;
}
