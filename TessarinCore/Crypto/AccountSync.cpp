/*
 * Seals and opens sync items under a key and nonce that itemKey() derives afresh from the account
 * key and coordinates(). Nothing random enters, so open() needs the same coordinates to reach the
 * same pair, and changed content needs a new revision, or two plaintexts would share one key and
 * nonce.
 */
#include "TessarinCore/Crypto/AccountSync.h"

#include "Platform/Crypto/ChaChaPoly.h"
#include "TessarinCore/Identifiers/Bytes.h"

namespace tessarin::AccountSync {

QByteArray coordinates(Proto::SyncDomain domain, const SyncItemID& itemID, std::uint64_t revision)
{
    QByteArray out;
    // 1 byte of domain, 16 of id and 8 of revision.
    out.reserve(25);
    out.append(char(Proto::rawValue(domain)));
    out.append(itemID.toByteArray());
    bytes::appendUInt64BE(out, revision);
    return out;
}

MessageCrypto::DerivedKey itemKey(QByteArrayView accountKey, Proto::SyncDomain domain, const SyncItemID& itemID,
                                  std::uint64_t revision)
{
    return MessageCrypto::deriveKey(accountKey, MessageCrypto::label(Proto::DS::sync),
                                    coordinates(domain, itemID, revision));
}

QByteArray seal(QByteArrayView plaintext, QByteArrayView accountKey, Proto::SyncDomain domain,
                const SyncItemID& itemID, std::uint64_t revision)
{
    const auto derived = itemKey(accountKey, domain, itemID, revision);
    return crypto::ChaChaPoly::seal(derived.key, derived.nonce, plaintext);
}

QByteArray open(QByteArrayView sealed, QByteArrayView accountKey, Proto::SyncDomain domain, const SyncItemID& itemID,
                std::uint64_t revision)
{
    const auto derived = itemKey(accountKey, domain, itemID, revision);
    // No associated data is needed: wrong coordinates already give another key.
    return MessageCrypto::open(sealed, derived.key, derived.nonce, {});
}

} // namespace tessarin::AccountSync
