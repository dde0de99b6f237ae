// Contact card texts, e.g. from a scanned QR code.
#include "TessarinCore/Protocol/ContactCard.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    // Refusal is an empty result, never an exception.
    fuzz::decodeRejectingOnlyWith<>([&] {
        const auto user = ContactCard::parse(text);
        if (user)
            fuzz::require(ContactCard::parse(ContactCard::encode(*user)) == user, "a card does not round-trip");
        ContactCard::isContactCard(text);
    });
    return 0;
}
