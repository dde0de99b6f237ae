// Decrypted moments plaintexts: a post, a comment or an epoch-key message; the first byte picks.
#include "TessarinKit/Moments/MomentCommentPayload.h"
#include "TessarinKit/Moments/MomentLinkPayload.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinKit/Moments/MomentsKeyPayload.h"
#include "TessarinKit/Payload/PayloadJson.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no selector byte, so data[0] must not be read before this check.
    if (size == 0)
        return 0;
    // The selector is kept out of the payload. A one-byte input gives size - 1 = 0, so the
    // decoders also see empty bytes.
    const QByteArray input = fuzz::bytesOf(data + 1, size - 1);
    // The modulo gives each byte value a decoder: 4 % 3 is 1, a comment, while 5 % 3 is 2 and
    // falls to default, the key message.
    switch (data[0] % 3) {
    case 0:
        if (const auto post = fuzz::accepted<payloadjson::MalformedError, MomentPostPayload::MediaError,
                                             MomentLinkPayload::ValidationError>(
                [&] { return MomentPostPayload::decode(input); })) {
            fuzz::require(post->blobAttachments().size() <= 10, "a post holds more than ten blobs");
            // Encoding checks the card again; a normalised address may only grow past its limit.
            fuzz::decodeRejectingOnlyWith<MomentLinkPayload::ValidationError>([&] { post->encoded(); });
        }
        break;
    case 1:
        // Decoded values are compared, not bytes, so input spelled differently from what encoded()
        // writes can still pass.
        if (const auto comment = fuzz::accepted<payloadjson::MalformedError>([&] { return MomentCommentPayload::decode(input); }))
            fuzz::require(MomentCommentPayload::decode(comment->encoded()) == *comment, "a comment does not round-trip");
        break;
    default:
        // The same value comparison as for comments, here over the key message's own encoder and
        // decoder.
        if (const auto key = fuzz::accepted<payloadjson::MalformedError>([&] { return MomentsKeyPayload::decode(input); }))
            fuzz::require(MomentsKeyPayload::decode(key->encoded()) == *key, "a key message does not round-trip");
        break;
    }
    return 0;
}
