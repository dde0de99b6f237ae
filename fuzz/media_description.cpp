// Our reader of a peer's session description, behind the policy as the engine uses it.
#include "Platform/CallMedia/CallMediaError.h"
#include "Platform/CallMedia/MediaDescription.h"
#include "Platform/CallMedia/SDPPolicy.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    fuzz::decodeRejectingOnlyWith<SDPPolicyViolation, CallMediaError>(
        [&] { MediaDescription::parse(SDPPolicy::rewriteOpusParameters(text)); });
    return 0;
}
