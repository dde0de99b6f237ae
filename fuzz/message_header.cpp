// Message headers with their extension list, as they arrive inside envelopes.
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    const auto header = fuzz::accepted<ProtoError>([&] { return MessageHeader::parse(input); });
    if (!header)
        return 0;
    // Signatures cover the bytes as received; an accepted header must also encode and re-parse.
    fuzz::require(header->wireBytes() == input, "wireBytes() is not the received header");
    const QByteArray canonical = header->encode();
    fuzz::require(MessageHeader::parse(canonical).encode() == canonical, "re-encoding is not stable");
    header->groupEpoch();
    header->peerDirHead();
    return 0;
}
