// The device-link offer as scanned from the new device's QR code.
#include "TessarinCore/DeviceLink/DeviceLinkSession.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

// Parses the input as an offer and, if it is accepted, derives the transcript and hello session ID
// from it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const auto offer = fuzz::accepted<ProtoError>([&] { return DeviceLinkSession::Offer::parse(text); });
    if (!offer)
        return 0;
    // Compares offers, not texts, so another spelling of the same offer passes. A ProtoError here
    // is uncaught and ends the run.
    fuzz::require(DeviceLinkSession::Offer::parse(offer->qrString()) == *offer, "an offer does not round-trip");
    offer->transcript();
    offer->helloSessionID();
    return 0;
}
