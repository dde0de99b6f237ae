// The JSON inside a decrypted message body or push preview; the first byte picks which.
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Payload/PushPayload.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

// Decodes the input as one of two payload kinds and requires that encoding and decoding it again
// gives an equal value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = fuzz::bytesOf(data + 1, size - 1);
    fuzz::decodeRejectingOnlyWith<MessagePayload::DecodeError>([&] {
        // Only the lowest bit counts: 0x03 selects a push payload, 0x02 a message payload.
        if (data[0] & 1) {
            const PushPayload payload = PushPayload::decode(input);
            fuzz::require(PushPayload::decode(payload.encode()) == payload, "a push payload does not round-trip");
            return;
        }
        const MessagePayload payload = MessagePayload::decode(input);
        fuzz::require(MessagePayload::decode(payload.encode()) == payload, "a payload does not round-trip");
        // The results are dropped; the calls check that texts derived from an accepted payload
        // raise no undeclared exception.
        payload.previewText();
        payload.storedBody();
    });
    return 0;
}
