// The header at the start of a downloaded blob file.
#include "TessarinCore/Crypto/Attachment.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::decodeRejectingOnlyWith<ProtoError>([&] {
        const auto header = Attachment::BlobHeader::parse(fuzz::bytesOf(data, size));
        fuzz::require(Attachment::BlobHeader::parse(header.encode()) == header, "a header does not round-trip");
    });
    return 0;
}
