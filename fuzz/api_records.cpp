// The server's JSON answers; the first byte picks the record to read the rest as.
#include "TessarinKit/API/AccountRecords.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/API/CallRecords.h"
#include "TessarinKit/API/ClientReleasePolicy.h"
#include "TessarinKit/API/GroupRecords.h"
#include "TessarinCore/Json/JsonDecodeError.h"
#include "TessarinCore/Json/JsonReader.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "TessarinKit/API/MomentRecords.h"
#include "TessarinKit/API/SyncRecords.h"
#include "fuzz/FuzzDecode.h"

#include <array>

using namespace tessarin;

namespace {

// Gives record types of different kinds one function pointer signature, so a table can hold their
// decoders. The decoded record is dropped, since only the way decoding ends matters here. The
// entry point picks a table entry, parses the remaining bytes as a JSON document and passes it on;
// a JsonDecodeError from either step is a normal refusal, and any other exception aborts.
template <typename Record>
void read(const JsonReader& json)
{
    Record::fromJson(json);
}

using Reader = void (*)(const JsonReader&);
// Position decides which byte values reach a record, so moving an entry redirects existing inputs.
// A declared size larger than the list would still compile and leave null pointers at the end.
constexpr std::array<Reader, 21> readers{
    read<RegisterResponse>, read<VerifyResponse>, read<Health>, read<BeginBlobResponse>,
    read<CommitBlobResponse>, read<TurnCredentials>, read<UpdateOwnDeviceCertificateResponse>, read<GroupOpDTO>,
    read<GroupOpsResponse>, read<GroupInfoResponse>, read<PrekeyDTO>, read<DeviceDTO>,
    read<DirectoryDTO>, read<OwnDeviceDTO>, read<MomentPostDTO>, read<MomentCommentDTO>,
    read<MomentLikeDTO>, read<CommentsResponse>, read<SyncItemDTO>, read<SyncPageDTO>,
    read<ClientReleasePolicy>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The modulo keeps the index in range: byte 25 gives 25 % 21 = 4, a CommitBlobResponse.
    const Reader reader = readers[data[0] % readers.size()];
    fuzz::decodeRejectingOnlyWith<JsonDecodeError>(
        [&] { reader(JsonReader::document(fuzz::bytesOf(data + 1, size - 1))); });
    return 0;
}
