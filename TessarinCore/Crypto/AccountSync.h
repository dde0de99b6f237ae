#pragma once

#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Proto.h"

#include <QByteArray>

#include <cstdint>

// Sealing of account-sync items: each item's key and nonce come from the account data key and
// the item's coordinates (domain, item id, revision), so a ciphertext opens only there.
namespace tessarin::AccountSync {

// domain (1) ‖ item id (16) ‖ revision (u64 BE).
QByteArray coordinates(Proto::SyncDomain domain, const SyncItemID& itemID, std::uint64_t revision);

MessageCrypto::DerivedKey itemKey(QByteArrayView accountKey, Proto::SyncDomain domain, const SyncItemID& itemID,
                                  std::uint64_t revision);
QByteArray seal(QByteArrayView plaintext, QByteArrayView accountKey, Proto::SyncDomain domain,
                const SyncItemID& itemID, std::uint64_t revision);
// Throws ProtoError::decryptionFailed.
QByteArray open(QByteArrayView sealed, QByteArrayView accountKey, Proto::SyncDomain domain, const SyncItemID& itemID,
                std::uint64_t revision);

} // namespace tessarin::AccountSync
