// A peer's ICE candidate line.
#include "Platform/CallMedia/CallMediaError.h"
#include "Platform/CallMedia/IceCandidateLine.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

// Reads the input as UTF-8, with invalid sequences replaced, and parses it as a candidate line;
// only CallMediaError counts as a refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    fuzz::decodeRejectingOnlyWith<CallMediaError>([&] { IceCandidateLine::parse(text); });
    return 0;
}
