// A compound RTCP packet after SRTCP has been removed.
#include "Platform/CallMedia/CallMediaError.h"
#include "Platform/CallMedia/RtcpPacket.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    fuzz::decodeRejectingOnlyWith<CallMediaError>([&] { parseRtcp(bytes); });
    return 0;
}
