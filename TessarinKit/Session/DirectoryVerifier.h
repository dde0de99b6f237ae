#pragma once

#include "TessarinKit/Session/VerifiedPeer.h"

#include <optional>

namespace tessarin {

struct DeviceDTO;
struct DirectoryDTO;

// Turns a key directory as the server returns it into a VerifiedPeer: the identity key must
// vouch for every device certificate, and each device key for its signed prekey.
namespace DirectoryVerifier {

// Throws DirectoryError, the id parser's error or the key primitives' errors.
VerifiedDevice verifyDevice(const DeviceDTO& device, const UserID& userID, const crypto::Ed25519PublicKey& identityKey);
// Devices that fail are listed in `rejected`; throws noVerifiableDevice when none pass.
VerifiedPeer verify(const DirectoryDTO& directory, const std::optional<QByteArray>& pinnedIdentityKey);

} // namespace DirectoryVerifier
} // namespace tessarin
