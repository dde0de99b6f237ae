// Signed prekeys as the key directory lists them, then checked against the device's key.
#include "TessarinCore/Crypto/SignedPrekey.h"
#include "TessarinCore/Json/JsonDecodeError.h"
#include "TessarinCore/Json/JsonReader.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Both statics are built on the first call and reused for later inputs; their fixed bytes keep
    // a run reproducible.
    static const auto deviceKey = crypto::Ed25519PrivateKey::fromRaw(QByteArray(32, '\x09')).publicKey();
    static const auto deviceID = DeviceID::fromBytes(QByteArray(16, '\x30'));
    fuzz::decodeRejectingOnlyWith<JsonDecodeError>([&] {
        const PrekeyDTO prekey = PrekeyDTO::fromJson(JsonReader::document(fuzz::bytesOf(data, size)));
        // By default fromBase64 skips characters outside the alphabet, so keys and signatures of
        // odd lengths go on to verify.
        const QByteArray publicKey = QByteArray::fromBase64(prekey.pub.toLatin1());
        const QByteArray signature = QByteArray::fromBase64(prekey.sig.toLatin1());
        // The result is dropped, since fuzzed input can hardly carry a valid signature for this
        // key.
        SignedPrekey::verify(signature, deviceID, prekey.id, publicKey, prekey.expiresAt, deviceKey);
    });
    return 0;
}
