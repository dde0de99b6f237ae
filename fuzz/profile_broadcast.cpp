// A profile broadcast received from a contact, and the avatar check its image goes through.
#include "TessarinKit/Profile/ProfileBroadcastPayload.h"
#include "TessarinKit/Profile/ProfileImageCodec.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    fuzz::decodeRejectingOnlyWith<ProfileBroadcastError>([&] { ProfileBroadcastPayload::fromJson(bytes).toJson(); });
    fuzz::decodeRejectingOnlyWith<ProfileImageCodec::Failure>([&] { ProfileImageCodec::decodeAvatar(bytes); });
    return 0;
}
