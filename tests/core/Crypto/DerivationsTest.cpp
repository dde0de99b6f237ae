// Account-sync items, the device-link key and code, and the local database key.
#include "TessarinCore/Crypto/AccountSync.h"
#include "TessarinCore/Crypto/DeviceLink.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "tests/core/Crypto/CryptoTestSupport.h"
#include "tests/vectors/CryptoVectors.h"

using namespace tessarin;
using test::hex;
using test::thrown;

TEST(AccountSyncTest, ItemOpensOnlyUnderItsOwnCoordinates)
{
    // The comparison with the stored ciphertext below needs sealing to be deterministic: the same
    // body, key, domain, item and revision must give the same bytes.
    const QByteArray accountKey = hex(vectors::accountKey);
    const SyncItemID item = SyncItemID::fromBytes(hex(vectors::syncItem));
    const QByteArray sealed = AccountSync::seal("{\"x\":1}", accountKey, Proto::SyncDomain::favorite, item, 5);
    EXPECT_EQ(sealed.toHex(), vectors::syncSealed);
    EXPECT_EQ(AccountSync::open(sealed, accountKey, Proto::SyncDomain::favorite, item, 5), "{\"x\":1}");
    EXPECT_NE(AccountSync::seal("{\"x\":1}", accountKey, Proto::SyncDomain::favorite, item, 6), sealed);

    struct Coordinates {
        QByteArray key;
        Proto::SyncDomain domain;
        SyncItemID item;
        std::uint64_t revision;
    };
    // Each row changes one coordinate of the sealed item and keeps the other three: first the
    // revision (6 instead of 5), then the domain, the item and the key. A failure therefore points
    // at the one value that is not bound.
    const Coordinates others[] = {
        {accountKey, Proto::SyncDomain::favorite, item, 6},
        {accountKey, Proto::SyncDomain::contact, item, 5},
        {accountKey, Proto::SyncDomain::favorite, SyncItemID::random(), 5},
        {QByteArray(32, 8), Proto::SyncDomain::favorite, item, 5},
    };
    for (const auto& c : others)
        EXPECT_EQ(thrown<ProtoError>([&] { AccountSync::open(sealed, c.key, c.domain, c.item, c.revision); }),
                  ProtoError::decryptionFailed());

    // An empty body still seals to 16 bytes, and opening them gives an empty array instead of an
    // error.
    const QByteArray empty = AccountSync::seal({}, accountKey, Proto::SyncDomain::settings, item, 1);
    EXPECT_EQ(empty.size(), 16);
    EXPECT_TRUE(AccountSync::open(empty, accountKey, Proto::SyncDomain::settings, item, 1).isEmpty());
}

TEST(DeviceLinkTest, DerivationMatchesTheVectorAndTheCodeIgnoresTheDevice)
{
    const QByteArray secret = hex(vectors::linkSecret);
    const QByteArray device = hex(vectors::device);
    const QByteArray nonce = hex(vectors::linkNonce);
    const auto derived = DeviceLink::derive(secret, device, nonce);
    EXPECT_EQ(derived.key.toHex(), vectors::linkKey);
    EXPECT_EQ(derived.nonce.toHex(), vectors::linkKeyNonce);
    EXPECT_EQ(derived.code, QLatin1String(vectors::linkCode));

    // Only the device differs here, so the key and nonce must change while the code, which does
    // not depend on the device, stays equal.
    const auto otherDevice = DeviceLink::derive(secret, QByteArray(16, 1), nonce);
    EXPECT_NE(otherDevice.key, derived.key);
    EXPECT_NE(otherDevice.nonce, derived.nonce);
    EXPECT_EQ(otherDevice.code, derived.code);
    const auto otherNonce = DeviceLink::derive(secret, device, QByteArray(16, 1));
    EXPECT_NE(otherNonce.key, derived.key);
    EXPECT_NE(otherNonce.nonce, derived.nonce);

    // Codes keep their leading zeros.
    EXPECT_EQ(DeviceLink::derive(secret, device, hex(vectors::linkZeroNonce)).code, QLatin1String(vectors::linkZeroCode));
    // Guards the vector itself: without leading zeros in it, the comparison above would no longer
    // cover padding.
    EXPECT_TRUE(QLatin1String(vectors::linkZeroCode).startsWith(QLatin1String("000")));
}

TEST(LocalDatabaseKeyTest, HexIsTheDerivedKeyInLowerCase)
{
    const QByteArray accountKey = hex(vectors::accountKey);
    const QString text = LocalDatabaseKey::sqlcipherKeyHex(accountKey);
    EXPECT_EQ(text, QLatin1String(vectors::databaseKeyHex));
    // QByteArray::toHex writes lower-case digits, so this equality also fixes the case of the
    // text.
    EXPECT_EQ(LocalDatabaseKey::derive(accountKey).bytes().toHex(), text.toLatin1());
    // A 5-byte account key still gives 64 digits, that is 32 bytes: the output length does not
    // follow the input length.
    EXPECT_EQ(LocalDatabaseKey::sqlcipherKeyHex(QByteArray(5, 1)).size(), 64);
}
