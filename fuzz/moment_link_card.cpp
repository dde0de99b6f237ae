// A link card as a post carries it: decoded, then validated and normalised.
#include "TessarinKit/Moments/MomentLinkPayload.h"
#include "TessarinKit/Payload/PayloadJson.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

// Takes a card through JSON parsing, decoding and validation, each of which may refuse it, then
// checks what a validated card guarantees about its link and title.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    // Both the JSON parsing and the card decoding may refuse with MalformedError.
    const auto card = fuzz::accepted<payloadjson::MalformedError>(
        [&] { return MomentLinkPayload::fromJson(payloadjson::parseObject(input)); });
    if (!card)
        return 0;
    if (const auto valid = fuzz::accepted<MomentLinkPayload::ValidationError>([&] { return card->validated(); })) {
        // Outside any wrapper: a link that passed validation must normalise without throwing, or
        // the run ends.
        const QUrl url = MomentLinkPayload::normalizedURL(valid->url);
        const QString scheme = url.scheme().toLower();
        fuzz::require(scheme == QLatin1String("http") || scheme == QLatin1String("https"), "a card kept another scheme");
        fuzz::require(!url.host().isEmpty() && url.userInfo().isEmpty(), "a card kept user info or lost its host");
        fuzz::require(valid->title.has_value(), "a valid card has no title");
    }
    return 0;
}
