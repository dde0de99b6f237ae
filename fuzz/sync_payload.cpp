// The plaintext of an account-sync item pulled from the server, and the favorite it may carry.
#include "TessarinKit/Sync/SyncPayload.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::decodeRejectingOnlyWith<SyncPayloadError>([&] {
        const SyncPayload payload = SyncPayload::fromJson(fuzz::bytesOf(data, size));
        if (payload.favorite)
            payload.favorite->record(SyncItemID::fromBytes(QByteArray(16, '\x01')));
        SyncPayload::merge(payload, payload, false).toJson();
    });
    return 0;
}
