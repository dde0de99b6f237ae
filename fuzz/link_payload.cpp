// The sealed account hand-over that reaches the new device during a device link.
#include "TessarinCore/DeviceLink/DeviceLinkSession.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "fuzz/FuzzDecode.h"

using namespace tessarin;

namespace {

// A pending link with fixed keys and a hello already seen, so sealed seeds stay valid.
DeviceLinkSession::Attempt fixedAttempt()
{
    DeviceLinkSession::Attempt attempt{
        {}, crypto::Ed25519PrivateKey::fromRaw(QByteArray(32, '\x21')), crypto::X25519PrivateKey::fromRaw(QByteArray(32, '\x22')),
        crypto::X25519PrivateKey::fromRaw(QByteArray(32, '\x23')), std::nullopt};
    attempt.offer.sessionID = SyncItemID::fromBytes(QByteArray(16, '\x24'));
    attempt.offer.deviceID = DeviceID::fromBytes(QByteArray(16, '\x25'));
    attempt.offer.dkSigPub = attempt.dkSig.publicKey().raw();
    attempt.offer.dkDhPub = attempt.dkDh.publicKey().raw();
    attempt.offer.spkPub = attempt.spk.publicKey().raw();
    attempt.offer.spkSig = QByteArray(64, '\x26');
    attempt.offer.spkExpiresAt = 1700604800000;
    attempt.offer.nonce = QByteArray(16, '\x27');
    attempt.hello = crypto::X25519PrivateKey::fromRaw(QByteArray(32, '\x28')).publicKey().raw();
    return attempt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const DeviceLinkSession::Attempt attempt = fixedAttempt();
    fuzz::decodeRejectingOnlyWith<ProtoError>([&] { DeviceLinkSession::openPayload(fuzz::bytesOf(data, size), attempt); });
    return 0;
}
