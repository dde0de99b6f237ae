// Group membership operations from the server's chain.
#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto actorKey = crypto::Ed25519PrivateKey::fromRaw(QByteArray(32, '\x05')).publicKey();
    const QByteArray input = fuzz::bytesOf(data, size);
    const auto op = fuzz::accepted<ProtoError>([&] { return GroupOp::decode(input); });
    if (!op)
        return 0;
    // The chain hashes the serialized form, so it must be the bytes that arrived.
    fuzz::require(op->serialized() == input, "an accepted operation serializes differently");
    op->hash();
    op->verify(actorKey);
    return 0;
}
