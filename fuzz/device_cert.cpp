// Device certificates from the key directory and from device-link hand-overs.
#include "Platform/Crypto/CryptoError.h"
#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

// Parses the input as a certificate and, if it is accepted, requires the same bytes back before
// using its signature and keys.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto identity = crypto::Ed25519PrivateKey::fromRaw(QByteArray(32, '\x07')).publicKey();
    const QByteArray input = fuzz::bytesOf(data, size);
    const auto cert = fuzz::accepted<ProtoError>([&] { return DeviceCert::parse(input); });
    if (!cert)
        return 0;
    fuzz::require(cert->serialized() == input, "an accepted certificate serializes differently");
    // The outcome is ignored, but this runs outside the wrapper, so no exception is tolerated.
    cert->verify(identity);
    // Separate calls, so a refused signing key does not skip the agreement key.
    fuzz::decodeRejectingOnlyWith<crypto::CryptoError>([&] { cert->signingKey(); });
    fuzz::decodeRejectingOnlyWith<crypto::CryptoError>([&] { cert->agreementKey(); });
    return 0;
}
