// Moments post and comment headers from the server; the first byte picks which.
#include "TessarinCore/Crypto/Moments.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

// Parses the input as a comment header when the first byte is odd, otherwise as a post header, and
// checks its encoding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = fuzz::bytesOf(data + 1, size - 1);
    fuzz::decodeRejectingOnlyWith<ProtoError>([&] {
        if (data[0] & 1) {
            const auto header = Moments::CommentHeader::parse(input);
            // Stricter than the post branch: the bytes must match exactly, while a post header
            // need only parse back to an equal value.
            fuzz::require(header.encode() == input, "a comment header encodes differently");
        } else {
            const auto header = Moments::PostHeader::parse(input);
            fuzz::require(Moments::PostHeader::parse(header.encode()) == header, "a post header does not round-trip");
        }
    });
    return 0;
}
