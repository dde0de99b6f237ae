#pragma once

#include "TessarinCore/PushPreview/PushCacheRecords.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/PeerDeviceRecord.h"

#include <exception>
#include <optional>

// The push-preview cache's entry for one device of a contact, from what the chat store knows.
// Pure: reads its arguments, writes nothing.
namespace tessarin::PushCacheExport {

// The device, its certificate and the contact do not belong together.
class ExportError : public std::exception {
public:
    enum class Kind { inconsistentDevice };
    static ExportError inconsistentDevice() { return ExportError(); }
    Kind kind() const { return Kind::inconsistentDevice; }
    const char* what() const noexcept override { return "inconsistentDevice"; }
    bool operator==(const ExportError&) const { return true; }
};

// None while the contact's identity change is unaccepted; certificate and key errors of the
// cryptography core pass through.
std::optional<PushCacheSender> sender(const ContactRecord& contact, const PeerDeviceRecord& device);

} // namespace tessarin::PushCacheExport
