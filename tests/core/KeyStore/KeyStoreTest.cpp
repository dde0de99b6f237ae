/*
 * Runs KeyStore against an in-memory keychain and checks what callers get back as well as what
 * ends up stored. The store and the test share one backend object, so a test can look at raw items
 * behind the store, plant damaged data or make a chosen account fail. The store also keeps a list
 * of its account names as an item of its own, and several tests check that this list stays true,
 * because deleteAll works from it. Each operation is a coroutine task that runTask drives to its
 * result or its exception.
 */
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "tests/support/RunTask.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace tessarin;
using test::runTask;

namespace {

const QString service = QStringLiteral("com.vemlo.tessarin.keys.test");

// Googletest builds a new fixture for each test, so items and injected failures never carry over
// from one test to the next.
class KeyStoreTest : public ::testing::Test {
protected:
    // Must stay declared above store: members are initialised in declaration order, and store's
    // initialiser reads this pointer.
    std::shared_ptr<MemoryKeychainBackend> backend = std::make_shared<MemoryKeychainBackend>();
    KeyStore store{backend, service};

    // Runs the task and returns the KeyStoreError it throws, so that a test can compare it or read
    // its text. Another exception type passes through. A task that throws nothing records a
    // failure, and the notFound value is returned only because the function must return something.
    template <typename T>
    KeyStoreError errorOf(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const KeyStoreError& error) {
            return error;
        }
        ADD_FAILURE() << "no KeyStoreError";
        return KeyStoreError::notFound({});
    }

    DeviceID device = DeviceID::fromHex(QStringLiteral("00000000000000000000000000000001"));
};

} // namespace

TEST_F(KeyStoreTest, AccountNamesSpellDeviceAndPrekeyIds)
{
    // 31 zeros and the final 1 make the 32 hex digits of the fixture's device id.
    const QString zeros31 = QString(31, QLatin1Char('0'));
    EXPECT_EQ(KeyStore::Account::deviceSig(device), "device.sig." + zeros31 + "1");
    EXPECT_EQ(KeyStore::Account::deviceDh(device), "device.dh." + zeros31 + "1");
    // The prekey id follows the device id after a dot, in plain decimal: 12 becomes ".12".
    EXPECT_EQ(KeyStore::Account::signedPrekey(device, 12), "spk." + zeros31 + "1.12");
    EXPECT_EQ(KeyStore::Account::prekeyIndex(device), "spk-index." + zeros31 + "1");
}

TEST_F(KeyStoreTest, SaveReplacesAndLoadReturnsTheLatestValue)
{
    runTask(store.save("first", KeyStore::Account::adk, KeyStore::Accessibility::whenUnlocked));
    runTask(store.save("second", KeyStore::Account::adk, KeyStore::Accessibility::afterFirstUnlock));
    EXPECT_EQ(runTask(store.load(KeyStore::Account::adk)), "second");
    // load gives back only the bytes, so the accessibility class is read from the backend. The
    // second save must have replaced both the value and the class.
    auto item = backend->item(service, KeyStore::Account::adk);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->accessibility, KeychainAccessibility::afterFirstUnlock);
    EXPECT_TRUE(runTask(store.exists(KeyStore::Account::adk)));

    // update changes the class and keeps the value; a missing item gives false.
    EXPECT_TRUE(runTask(store.update(KeyStore::Account::adk, KeyStore::Accessibility::whenUnlocked)));
    EXPECT_EQ(backend->item(service, KeyStore::Account::adk)->accessibility, KeychainAccessibility::whenUnlocked);
    EXPECT_EQ(backend->item(service, KeyStore::Account::adk)->data, "second");
    // Nothing was saved under identityDh in this test, so there is no item to change.
    EXPECT_FALSE(runTask(store.update(KeyStore::Account::identityDh, KeyStore::Accessibility::whenUnlocked)));
}

TEST_F(KeyStoreTest, MissingItemsAndKeychainFailuresAreReportedWithTheirTexts)
{
    const KeyStoreError missing = errorOf(store.load(QStringLiteral("identity.sig")));
    EXPECT_EQ(missing, KeyStoreError::notFound(QStringLiteral("identity.sig")));
    EXPECT_EQ(missing.description(), QStringLiteral("钥匙串中找不到条目: identity.sig"));
    // The same missing item that makes load throw is an ordinary empty or false answer from these
    // three calls.
    EXPECT_FALSE(runTask(store.loadIfPresent(QStringLiteral("identity.sig"))));
    EXPECT_FALSE(runTask(store.exists(QStringLiteral("identity.sig"))));
    EXPECT_FALSE(runTask(store.remove(QStringLiteral("identity.sig"))));

    runTask(store.save("bytes", QStringLiteral("adk"), KeyStore::Accessibility::afterFirstUnlock));
    // The failure is tied to one account name and hits writes as well as reads, as the failing
    // save further down shows.
    backend->setFailure(QStringLiteral("adk"), KeychainResult::accessDenied, QStringLiteral("Access denied"));
    const KeyStoreError denied = errorOf(store.load(QStringLiteral("adk")));
    // The expected error is built without the backend's text, yet it has to compare equal to the
    // one that was thrown.
    EXPECT_EQ(denied, KeyStoreError::status(KeychainResult::accessDenied, QStringLiteral("adk")));
    EXPECT_EQ(denied.description(), QStringLiteral("钥匙串操作失败 [adk]: Access denied"));
    // loadIfPresent hides every failure, not only a missing item.
    EXPECT_FALSE(runTask(store.loadIfPresent(QStringLiteral("adk"))));
    EXPECT_EQ(errorOf(store.save("x", QStringLiteral("adk"), KeyStore::Accessibility::afterFirstUnlock)),
              KeyStoreError::status(KeychainResult::accessDenied, QStringLiteral("adk")));
    // Without a text from the backend, the description falls back to the numeric code.
    backend->setFailure(QStringLiteral("adk"), KeychainResult::otherError);
    EXPECT_EQ(errorOf(store.load(QStringLiteral("adk"))).description(), QStringLiteral("钥匙串操作失败 [adk]: OSStatus 7"));
}

TEST_F(KeyStoreTest, KeysRoundTripAndWrongLengthsAreRefused)
{
    const auto signing = crypto::Ed25519PrivateKey::generate();
    const auto agreement = crypto::X25519PrivateKey::generate();
    const auto symmetric = crypto::SymmetricKey::random();
    runTask(store.saveSigningKey(signing, KeyStore::Account::identitySig, KeyStore::Accessibility::afterFirstUnlock));
    runTask(store.saveAgreementKey(agreement, KeyStore::Account::identityDh, KeyStore::Accessibility::afterFirstUnlock));
    runTask(store.saveSymmetricKey(symmetric, KeyStore::Account::adk, KeyStore::Accessibility::afterFirstUnlock));
    // Private keys are compared through their public keys, which are derived from them, so equal
    // public keys show that the same private key came back.
    EXPECT_EQ(runTask(store.loadSigningKey(KeyStore::Account::identitySig)).publicKey(), signing.publicKey());
    EXPECT_EQ(runTask(store.loadAgreementKey(KeyStore::Account::identityDh)).publicKey(), agreement.publicKey());
    EXPECT_EQ(runTask(store.loadSymmetricKey(KeyStore::Account::adk)), symmetric);

    // The plain save accepts any number of bytes; the length is checked when a typed load reads
    // the item. 31 and 33 lie just on either side of the required 32, and the error carries the
    // expected length first, then the actual one.
    runTask(store.save(QByteArray(31, 1), KeyStore::Account::identitySig, KeyStore::Accessibility::afterFirstUnlock));
    runTask(store.save(QByteArray(33, 1), KeyStore::Account::identityDh, KeyStore::Accessibility::afterFirstUnlock));
    const KeyStoreError shortKey = errorOf(store.loadSigningKey(KeyStore::Account::identitySig));
    EXPECT_EQ(shortKey, KeyStoreError::unexpectedLength(32, 31));
    EXPECT_EQ(shortKey.description(), QStringLiteral("密钥长度为 31，期望 32"));
    EXPECT_EQ(errorOf(store.loadAgreementKey(KeyStore::Account::identityDh)), KeyStoreError::unexpectedLength(32, 33));
}

TEST_F(KeyStoreTest, PrekeyIndexIsSortedAndUnreadableIndexesAreEmpty)
{
    // No index has been saved yet, and that reads as an empty list instead of an error.
    EXPECT_TRUE(runTask(store.loadPrekeyIndex(device)).isEmpty());
    const QString account = KeyStore::Account::prekeyIndex(device);
    struct Case {
        QByteArray stored;
        QList<std::uint32_t> loaded;
    };
    // 4294967295 is the largest 32-bit unsigned value and must load, while 4294967296 is one past
    // it and must not wrap to 0. One bad entry discards the whole list: [1,-2] loads as empty, not
    // as {1}.
    const Case cases[] = {
        {"[7,3,5]", {3, 5, 7}},
        {"[]", {}},
        {"[4294967295,0]", {0, 4294967295u}},
        {"{\"a\":1}", {}},
        {"[1,-2]", {}},
        {"[1.5]", {}},
        {"[4294967296]", {}},
        {"[\"1\"]", {}},
        {"not json", {}},
    };
    for (const auto& c : cases) {
        runTask(store.save(c.stored, account, KeyStore::Accessibility::afterFirstUnlock));
        EXPECT_EQ(runTask(store.loadPrekeyIndex(device)), c.loaded) << c.stored.toStdString();
    }
    // Sorting happens on the way in too: {9, 1} is stored as [1,9]. The first case above covers
    // sorting on load, with unsorted text that was stored directly.
    runTask(store.savePrekeyIndex({9, 1}, device));
    EXPECT_EQ(backend->item(service, account)->data, "[1,9]");
    EXPECT_EQ(backend->item(service, account)->accessibility, KeychainAccessibility::afterFirstUnlock);
}

TEST_F(KeyStoreTest, DeleteAllRemovesEveryItemOfTheServiceOnly)
{
    runTask(store.deleteAll());  // an empty service is no error

    // Shares the backend and differs only in service name, so its item shows whether deleteAll
    // stays within its own service.
    KeyStore other(backend, service + QStringLiteral(".other"));
    runTask(other.save("kept", KeyStore::Account::adk, KeyStore::Accessibility::afterFirstUnlock));
    for (const QString& account : {KeyStore::Account::adk, KeyStore::Account::identitySig,
                                   KeyStore::Account::signedPrekey(device, 1), KeyStore::Account::previousOwner})
        runTask(store.save("secret", account, KeyStore::Accessibility::afterFirstUnlock));
    // Removing one item first makes deleteAll work from a list that has already lost a name.
    runTask(store.remove(KeyStore::Account::identitySig));
    runTask(store.deleteAll());
    EXPECT_EQ(backend->itemCount(service), 0);
    EXPECT_EQ(runTask(other.load(KeyStore::Account::adk)), "kept");

    // A failing deletion stops with the keychain's status; what is left stays listed.
    runTask(store.save("a", QStringLiteral("adk"), KeyStore::Accessibility::afterFirstUnlock));
    runTask(store.save("b", QStringLiteral("identity.dh"), KeyStore::Accessibility::afterFirstUnlock));
    backend->setFailure(QStringLiteral("identity.dh"), KeychainResult::couldNotDelete);
    // The error names "*" in place of an account, since the call covers the whole service.
    EXPECT_EQ(errorOf(store.deleteAll()), KeyStoreError::status(KeychainResult::couldNotDelete, QStringLiteral("*")));
    // Setting success lifts the failure. The retry can reach zero items only if the first, failed
    // run left the name of the undeleted item in the list.
    backend->setFailure(QStringLiteral("identity.dh"), KeychainResult::success);
    runTask(store.deleteAll());
    EXPECT_EQ(backend->itemCount(service), 0);
}

TEST_F(KeyStoreTest, AnUnreadableIndexIsAnErrorAndDeleteAllStillRemovesTheAccountItems)
{
    for (const QString& account : {KeyStore::Account::adk, KeyStore::Account::identitySig, KeyStore::Account::identityDh,
                                   KeyStore::Account::previousOwner, KeyStore::Account::deviceSig(device)})
        runTask(store.save("secret", account, KeyStore::Accessibility::afterFirstUnlock));
    // Written past the store, after the items were saved with a good index. The text is valid JSON
    // but an object, so it cannot be taken as a list of names.
    runTask(backend->write(service, KeyStore::indexAccount, "{\"not\":\"a list\"}", KeychainAccessibility::afterFirstUnlock));

    // Read as empty, the index would be rewritten with only the new name.
    const KeyStoreError unreadable =
        errorOf(store.save("x", KeyStore::Account::deviceDh(device), KeyStore::Accessibility::afterFirstUnlock));
    EXPECT_EQ(unreadable.kind(), KeyStoreError::Kind::status);
    EXPECT_EQ(unreadable.code(), KeyStoreError::unreadableIndexStatus);
    // The refused save must leave the index bytes exactly as they were.
    EXPECT_EQ(backend->item(service, KeyStore::indexAccount)->data, "{\"not\":\"a list\"}");

    // deleteAll still reports the bad index, but only after removing the accounts whose names are
    // fixed and therefore known without the list.
    EXPECT_EQ(errorOf(store.deleteAll()).code(), KeyStoreError::unreadableIndexStatus);
    for (const QString& account : {KeyStore::Account::adk, KeyStore::Account::identitySig, KeyStore::Account::identityDh,
                                   KeyStore::Account::previousOwner})
        EXPECT_FALSE(backend->item(service, account).has_value()) << account.toStdString();
    // This name contains a device id, so only the list could have led deleteAll to it; the item
    // stays behind.
    EXPECT_TRUE(backend->item(service, KeyStore::Account::deviceSig(device)).has_value());
}

TEST_F(KeyStoreTest, RenameMovesAnItemAndKeepsTheIndexTrue)
{
    const QString staged = KeyStore::Account::staging(KeyStore::Account::adk);
    EXPECT_EQ(staged, QStringLiteral("staging.adk"));
    runTask(store.save("key", staged, KeyStore::Accessibility::afterFirstUnlock));
    runTask(store.rename(staged, KeyStore::Account::adk, KeyStore::Accessibility::afterFirstUnlock));
    EXPECT_EQ(runTask(store.load(KeyStore::Account::adk)), "key");
    EXPECT_FALSE(backend->item(service, staged).has_value());
    // The exact text shows that the old name was dropped and the new one entered once.
    EXPECT_EQ(backend->item(service, KeyStore::indexAccount)->data, "[\"adk\"]");
    // The source is gone after the first rename, so a second one fails and names the source, not
    // the target.
    EXPECT_EQ(errorOf(store.rename(staged, KeyStore::Account::adk, KeyStore::Accessibility::afterFirstUnlock)),
              KeyStoreError::notFound(staged));
}

TEST_F(KeyStoreTest, DeletePrekeysRemovesOnlyTheNamedIds)
{
    for (std::uint32_t id : {1u, 2u, 3u})
        runTask(store.save("spk", KeyStore::Account::signedPrekey(device, id), KeyStore::Accessibility::afterFirstUnlock));
    // Id 99 was never saved. A missing prekey must be passed over, because an exception from the
    // task would fail the test here.
    runTask(store.deletePrekeys({1, 3, 99}, device));
    EXPECT_FALSE(runTask(store.exists(KeyStore::Account::signedPrekey(device, 1))));
    EXPECT_TRUE(runTask(store.exists(KeyStore::Account::signedPrekey(device, 2))));
    EXPECT_FALSE(runTask(store.exists(KeyStore::Account::signedPrekey(device, 3))));
}

namespace {
// Answers every call one event-loop turn later, as the desktop keychain does, so that
// operations started together really overlap.
class DeferringBackend final : public KeychainBackend {
public:
    MemoryKeychainBackend memory;
    // The arguments are taken by value because the coroutine suspends before using them;
    // references could outlive the caller's temporaries.
    QCoro::Task<KeychainResult> read(QString service, QString account) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return co_await memory.read(service, account);
    }
    QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data,
                                      KeychainAccessibility accessibility) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return co_await memory.write(service, account, data, accessibility);
    }
    QCoro::Task<KeychainResult> remove(QString service, QString account) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return co_await memory.remove(service, account);
    }
};

// QCoro tasks start running when they are called, so all three saves are under way before the
// first co_await. The store is held by reference and must outlive this task.
QCoro::Task<void> saveTogether(KeyStore& store)
{
    auto first = store.save("1", KeyStore::Account::adk, KeyStore::Accessibility::afterFirstUnlock);
    auto second = store.save("2", KeyStore::Account::identityDh, KeyStore::Accessibility::afterFirstUnlock);
    auto third = store.save("3", KeyStore::Account::adk, KeyStore::Accessibility::afterFirstUnlock);
    co_await std::move(first);
    co_await std::move(second);
    co_await std::move(third);
}
} // namespace

TEST(KeyStoreQueueTest, OverlappingOperationsRunOneAtATimeInCallOrder)
{
    auto backend = std::make_shared<DeferringBackend>();
    KeyStore store(backend, service);
    runTask(saveTogether(store));
    // The first and third saves write the same account, so call order is what makes "3" the final
    // value.
    EXPECT_EQ(backend->memory.item(service, KeyStore::Account::adk)->data, "3");
    // Interleaved saves would each extend a stale copy of the name list and lose a name.
    runTask(store.deleteAll());
    // A name lost from the list would leave its item behind, and the count would not be zero.
    EXPECT_EQ(backend->memory.itemCount(service), 0);
}

TEST(KeyStoreServiceTest, InstanceNameSeparatesTheService)
{
    // The environment belongs to the whole process, so the old value is put back for later tests.
    // qgetenv returns a null array for an unset variable, which lets the end of the test tell
    // unset from set but empty.
    const QByteArray previous = qgetenv("TESSARIN_INSTANCE");
    qunsetenv("TESSARIN_INSTANCE");
    EXPECT_EQ(KeyStore::defaultService(), QStringLiteral("com.vemlo.tessarin.keys"));
    qputenv("TESSARIN_INSTANCE", "second");
    EXPECT_EQ(KeyStore::defaultService(), QStringLiteral("com.vemlo.tessarin.keys.second"));
    if (previous.isNull())
        qunsetenv("TESSARIN_INSTANCE");
    else
        qputenv("TESSARIN_INSTANCE", previous);
}
