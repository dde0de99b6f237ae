// The session-description policy: validation and the Opus rewrite, which must be idempotent.
#include "Platform/CallMedia/SDPPolicy.h"
#include "fuzz/FuzzDecode.h"

#include <cstdio>
#include <cstdlib>

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // fromUtf8 turns invalid sequences into replacement characters, so arbitrary bytes still reach
    // the policy as text.
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    fuzz::decodeRejectingOnlyWith<SDPPolicyViolation>([&] {
        const QString once = SDPPolicy::rewriteOpusParameters(text);
        // The second pass is compared with the first one's output, not with the input, which the
        // first pass may change.
        if (SDPPolicy::rewriteOpusParameters(once) != once) {
            std::fprintf(stderr, "the rewrite is not idempotent\n");
            std::abort();
        }
    });
    return 0;
}
