/*
 * Takes a LocalIdentity through its life in the key store: generated, saved, loaded, staged for
 * registration, then promoted or discarded. The key store runs on an in-memory backend that the
 * tests also read directly, to check account names and accessibility and not just the values that
 * come back. Missing items are treated differently by each path: load() throws, loadStaged()
 * returns nothing, and migration passes over them.
 */
#include "TessarinKit/Session/LocalIdentity.h"

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

const QString service = QStringLiteral("test.keys");

struct LocalIdentityTest : ::testing::Test {
    // Kept beside the key store because the tests look up raw items in it. It is declared first
    // since the key store is built from it.
    std::shared_ptr<MemoryKeychainBackend> backend = std::make_shared<MemoryKeychainBackend>();
    KeyStore keys{backend, service};
    LocalIdentity identity = LocalIdentity::generate(QStringLiteral("alice"));
};

TEST_F(LocalIdentityTest, GeneratesFreshKeysAndPrekeyZero)
{
    EXPECT_EQ(identity.username, QStringLiteral("alice"));
    EXPECT_EQ(identity.spkID, 0u);
    EXPECT_TRUE(identity.retainedSPKIDs.isEmpty());
    EXPECT_NE(identity.userID.toByteArray(), identity.deviceID.toByteArray());
    const QList<QByteArray> publicKeys = {identity.ikSig.publicKey().raw(), identity.ikDh.publicKey().raw(),
                                          identity.dkSig.publicKey().raw(), identity.dkDh.publicKey().raw(),
                                          identity.spk.publicKey().raw()};
    // A set drops duplicates, so a size of 5 shows that the five key pairs are all different.
    EXPECT_EQ(QSet<QByteArray>(publicKeys.begin(), publicKeys.end()).size(), 5);
    EXPECT_EQ(identity.adk.size(), 32);
    // The same username must still give a new user ID, so IDs cannot be derived from the name.
    EXPECT_NE(LocalIdentity::generate(QStringLiteral("alice")).userID, identity.userID);
}

TEST_F(LocalIdentityTest, SavesAndLoadsItsKeys)
{
    test::runTask(identity.save(keys));
    for (const QString& account : {KeyStore::Account::identitySig, KeyStore::Account::identityDh, KeyStore::Account::adk,
                                   KeyStore::Account::deviceSig(identity.deviceID),
                                   KeyStore::Account::deviceDh(identity.deviceID),
                                   KeyStore::Account::signedPrekey(identity.deviceID, 0)}) {
        // Read from the backend and not through the key store, as the accessibility class is not
        // part of a loaded key.
        const auto item = backend->item(service, account);
        ASSERT_TRUE(item.has_value()) << account.toStdString();
        EXPECT_EQ(item->accessibility, KeychainAccessibility::afterFirstUnlock);
    }

    // No list of retained prekeys was passed, so the current prekey ID, 0, becomes the only entry.
    // An explicitly empty list is kept as it is, as the second load shows.
    const LocalIdentity loaded = test::runTask(
        LocalIdentity::load(keys, identity.userID, identity.deviceID, identity.username, 0, std::nullopt));
    EXPECT_EQ(loaded.ikSig.raw(), identity.ikSig.raw());
    EXPECT_EQ(loaded.ikDh.raw(), identity.ikDh.raw());
    EXPECT_EQ(loaded.dkSig.raw(), identity.dkSig.raw());
    EXPECT_EQ(loaded.dkDh.raw(), identity.dkDh.raw());
    EXPECT_EQ(loaded.spk.raw(), identity.spk.raw());
    EXPECT_EQ(loaded.adk, identity.adk);
    EXPECT_EQ(loaded.retainedSPKIDs, QList<std::uint32_t>{0});

    const LocalIdentity withEmptyList = test::runTask(
        LocalIdentity::load(keys, identity.userID, identity.deviceID, identity.username, 0, QList<std::uint32_t>{}));
    EXPECT_TRUE(withEmptyList.retainedSPKIDs.isEmpty());
}

TEST_F(LocalIdentityTest, LoadingStopsAtTheFirstMissingItem)
{
    test::runTask(identity.save(keys));
    // One key is removed from a complete set, so the error must name exactly this account. That
    // tells the caller which key is missing and rules out an identity that is only partly loaded.
    test::runTask(keys.remove(KeyStore::Account::deviceDh(identity.deviceID)));
    try {
        test::runTask(LocalIdentity::load(keys, identity.userID, identity.deviceID, identity.username, 0, std::nullopt));
        FAIL() << "loaded without the device agreement key";
    } catch (const KeyStoreError& error) {
        EXPECT_EQ(error.kind(), KeyStoreError::Kind::notFound);
        EXPECT_EQ(error.account(), KeyStore::Account::deviceDh(identity.deviceID));
    }
}

TEST_F(LocalIdentityTest, StagedKeysReadBackUntilTheyArePromotedOrDiscarded)
{
    EXPECT_FALSE(test::runTask(LocalIdentity::loadStaged(keys)).has_value());
    // Promoting and discarding have the same signature, so one loop covers both through a member
    // pointer. Either way the staged copy must be gone afterwards.
    const struct {
        const char* name;
        QCoro::Task<void> (LocalIdentity::*end)(KeyStore&) const;
    } cases[] = {{"promoted", &LocalIdentity::promoteStaged}, {"discarded", &LocalIdentity::discardStaged}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A username outside ASCII shows that the staged data keeps the text intact. The user ID,
        // device ID and name are all read back from the store, since loadStaged() is given nothing
        // but the key store.
        const LocalIdentity staged = LocalIdentity::generate(QString::fromUtf8("小明_01"));
        test::runTask(staged.saveStaged(keys));
        const std::optional<LocalIdentity> loaded = test::runTask(LocalIdentity::loadStaged(keys));
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->userID, staged.userID);
        EXPECT_EQ(loaded->deviceID, staged.deviceID);
        EXPECT_EQ(loaded->username, staged.username);
        EXPECT_EQ(loaded->dkSig.raw(), staged.dkSig.raw());
        EXPECT_EQ(loaded->spk.raw(), staged.spk.raw());
        EXPECT_EQ(loaded->adk, staged.adk);
        EXPECT_EQ(loaded->spkID, 0u);
        EXPECT_TRUE(loaded->retainedSPKIDs.isEmpty());
        // The staged copy must be gone before the next pass, which stages a new identity in the
        // same store.
        test::runTask((staged.*c.end)(keys));
        EXPECT_FALSE(test::runTask(LocalIdentity::loadStaged(keys)).has_value());
    }

    // A staged set that lost a key is no identity to take up.
    test::runTask(identity.saveStaged(keys));
    // Staged keys lie under their own account names, derived from the final ones. Removing one
    // makes the set incomplete, and loadStaged() then reports nothing instead of throwing.
    test::runTask(keys.remove(KeyStore::Account::staging(KeyStore::Account::deviceSig(identity.deviceID))));
    EXPECT_FALSE(test::runTask(LocalIdentity::loadStaged(keys)).has_value());
}

TEST_F(LocalIdentityTest, MigrationSkipsMissingItems)
{
    const QString deviceSig = KeyStore::Account::deviceSig(identity.deviceID);
    // Only two of the items exist, both with the stricter class. Migration must raise these to
    // afterFirstUnlock without failing on the absent ones.
    test::runTask(keys.saveSigningKey(identity.dkSig, deviceSig, KeychainAccessibility::whenUnlocked));
    test::runTask(keys.saveSigningKey(identity.ikSig, KeyStore::Account::identitySig, KeychainAccessibility::whenUnlocked));
    test::runTask(LocalIdentity::migrateKeychainAccessibility(keys, identity.deviceID));
    EXPECT_EQ(backend->item(service, deviceSig)->accessibility, KeychainAccessibility::afterFirstUnlock);
    EXPECT_EQ(backend->item(service, KeyStore::Account::identitySig)->accessibility,
              KeychainAccessibility::afterFirstUnlock);
    // Skipping a missing item also means not creating it, so the account must still be empty.
    EXPECT_FALSE(backend->item(service, KeyStore::Account::adk).has_value());
}

} // namespace
} // namespace tessarin
