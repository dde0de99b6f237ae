#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "Platform/Crypto/X25519.h"
#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/PushPreview/PushCacheRecords.h"
#include "TessarinCore/PushPreview/PushEnvelope.h"
#include "TessarinCore/PushPreview/VerifiedPushPreview.h"

#include <cstdint>
#include <exception>
#include <optional>

// Checks a push envelope end to end before anything of it is shown: its shape, the header,
// the sender's certificate and signature, the conversation or cached group, then unwraps the
// message key with the device's own prekey and opens and checks the preview.
namespace tessarin::PushPreviewVerifier {

class VerificationError : public std::exception {
public:
    enum class Kind { invalidEnvelope, untrustedSender, untrustedGroup, invalidSignature, missingPreview, invalidPreview };

    explicit VerificationError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override;
    bool operator==(const VerificationError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

// Throws VerificationError, or passes on ProtoError (header, unwrap, preview decryption),
// CryptoError (ephemeral key) and pushjson::DecodingError (preview JSON).
VerifiedPushPreview verify(const PushEnvelope& envelope, const crypto::Ed25519PublicKey& senderSigningKey,
                           const crypto::X25519PublicKey& senderAgreementKey, const DeviceCert& senderCertificate,
                           const UserID& userID, const DeviceID& deviceID, std::uint32_t prekeyID,
                           const crypto::X25519PrivateKey& prekey, const std::optional<PushCacheGroup>& group);

} // namespace tessarin::PushPreviewVerifier
