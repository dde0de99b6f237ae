// A timeline page read off its bytes: whatever the scan reads, the JSON reader must read alike.
#include "TessarinCore/Json/JsonDecodeError.h"
#include "TessarinCore/Json/JsonReader.h"
#include "TessarinKit/API/MomentRecords.h"
#include "TessarinKit/API/TimelinePageScan.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body = fuzz::bytesOf(data, size);
    const std::optional<QList<MomentPostDTO>> scanned = scanTimelinePage(body);
    const auto read = fuzz::accepted<JsonDecodeError>([&] {
        return JsonReader::document(body).objectArray<MomentPostDTO>(QStringLiteral("posts"), MomentPostDTO::fromJson);
    });
    if (scanned)
        fuzz::require(read && *read == *scanned, "the scan reads a page the JSON reader reads otherwise");
    return 0;
}
