/*
 * Verifies Ed25519 signatures over device certificates, signed prekeys and login nonces. Raw key
 * bytes pass through a shared helper that turns a rejected key into an empty result, so a
 * malformed key fails the check instead of throwing. The functions keep no state and depend on no
 * order of calls.
 */
#include "tools/testserver/CertificateCheck.h"

#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Crypto/SignedPrekey.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinCore/Protocol/ProtoError.h"

#include "Platform/Crypto/CryptoError.h"
#include "Platform/Crypto/Ed25519.h"

namespace tessarin::testserver {

namespace {

std::optional<crypto::Ed25519PublicKey> publicKey(const QByteArray& raw)
{
    try {
        return crypto::Ed25519PublicKey::fromRaw(raw);
    } catch (const crypto::CryptoError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<CertificateCheck::Certified> CertificateCheck::certificate(const QByteArray& cert, const QByteArray& identityKey)
{
    const auto key = publicKey(identityKey);
    if (!key)
        return std::nullopt;
    try {
        const DeviceCert parsed = DeviceCert::parse(cert);
        // The account key signs the certificate, and the device signing key inside it must itself
        // load, since prekey and login signatures are checked with such a key. dkDhPub is tested
        // for its 32-byte length alone.
        if (!parsed.verify(*key) || !publicKey(parsed.dkSigPub) || parsed.dkDhPub.size() != 32)
            return std::nullopt;
        return Certified{parsed.userID.hex(), parsed.deviceID.hex(), parsed.dkSigPub, parsed.dkDhPub,
                         int(Proto::rawValue(parsed.platform))};
    } catch (const ProtoError&) {
        return std::nullopt;
    }
}

bool CertificateCheck::prekey(const QByteArray& deviceSigningKey, const QString& deviceId, quint32 prekeyId,
                              const QByteArray& pub, qint64 expiresAt, const QByteArray& sig)
{
    const auto key = publicKey(deviceSigningKey);
    // With no usable key the left operand is false, so the key is not dereferenced.
    return key && SignedPrekey::verify(sig, DeviceID::fromHex(deviceId), prekeyId, pub, expiresAt, *key);
}

bool CertificateCheck::login(const QByteArray& deviceSigningKey, const QByteArray& nonce, const QString& deviceId,
                             const QByteArray& sig)
{
    const auto key = publicKey(deviceSigningKey);
    const QByteArray label(Proto::DS::auth.data(), qsizetype(Proto::DS::auth.size()));
    return key && key->verify(sig, label + nonce + DeviceID::fromHex(deviceId).toByteArray());
}

} // namespace tessarin::testserver
