// Pinning identity keys, verification, and a contact's devices.
#include "tests/storage/StoreFixture.h"

#include <functional>

namespace tessarin::test {
namespace {

// Pins keys for one user through the pin helper and reads the stored contact back after each step.
// Whether a pin brings the same keys or different ones decides what happens to verification and to
// the pin time; markContactVerified and acknowledgeIdentityChange then act on the row the pin
// made. The device tests replace that user's whole device list at once. gtest builds a new fixture
// object for each test, so the random user is fixed within a test and not shared between tests.
class ContactsTest : public StoreFixture {
protected:
    // The defaults form one complete entry, so two plain calls with the same keys are identical
    // down to the time of 1000 ms. A test that needs a later time has to spell out version, head
    // and name again, because the time comes last.
    ChatStore::PinOutcome pin(const QByteArray& sig, const QByteArray& dh, std::optional<qint64> version = 1,
                              std::optional<QByteArray> head = QByteArray("head"),
                              const QString& name = QStringLiteral("bob"), qint64 atMs = 1000)
    {
        return store->pinContactIdentity(user, name, sig, dh, version, head, QDateTime::fromMSecsSinceEpoch(atMs, Qt::UTC));
    }

    // Every field except the ID is fixed, so two of these records differ, and can be ordered, by
    // their ID alone.
    PeerDeviceRecord device(const QByteArray& id) const
    {
        return PeerDeviceRecord{DeviceID::fromBytes(id), user, "cert", 2, 7, QByteArray("spk"), 99, 5};
    }

    const UserID user = UserID::random();
};

TEST_F(ContactsTest, FirstPinCreatesTheContactAndRepeatingItChangesNothing)
{
    EXPECT_EQ(pin("sig", "dh"), ChatStore::PinOutcome::pinnedFirstTime());
    const ContactRecord first = *store->fetchContact(user);
    EXPECT_EQ(first.pinnedAt, 1000);
    EXPECT_FALSE(first.verified);
    EXPECT_EQ(first.dirVersion, 1);
    EXPECT_EQ(pin("sig", "dh", 1, QByteArray("head"), QStringLiteral("bob"), 5000), ChatStore::PinOutcome::unchanged());
    // Compares the whole record, so the repeat at 5000 must leave even pinnedAt at 1000.
    EXPECT_EQ(store->fetchContact(user), first);
}

TEST_F(ContactsTest, SameKeysRefreshDirectoryDataAndKeepVerification)
{
    pin("sig", "dh");
    EXPECT_TRUE(store->markContactVerified(user, "sig", "dh", QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC)));

    // The outcome speaks of the keys only: a new version, head and name are written, yet the
    // result is still unchanged().
    EXPECT_EQ(pin("sig", "dh", 2, QByteArray("head2"), QStringLiteral("bobby"), 3000), ChatStore::PinOutcome::unchanged());
    ContactRecord contact = *store->fetchContact(user);
    EXPECT_EQ(contact.dirVersion, 2);
    EXPECT_EQ(contact.dirHead, QByteArray("head2"));
    EXPECT_EQ(contact.username, QStringLiteral("bobby"));
    EXPECT_TRUE(contact.verified);
    EXPECT_EQ(contact.verifiedAt, 2000);
    // The pin time belongs to the keys, not to the latest call, so it stays 1000 after the refresh
    // at 3000.
    EXPECT_EQ(contact.pinnedAt, 1000);

    // An absent head where one is stored is a change, stored as NULL.
    EXPECT_EQ(pin("sig", "dh", 2, std::nullopt, QStringLiteral("bobby")), ChatStore::PinOutcome::unchanged());
    // Version and name equal what is stored, so the head is the only directory field that differs.
    // A refresh decided by the version alone would miss it.
    EXPECT_EQ(store->fetchContact(user)->dirHead, std::nullopt);
}

TEST_F(ContactsTest, ChangedKeyResetsVerificationUntilVerifiedOrAcknowledged)
{
    pin("sig", "dh");
    EXPECT_TRUE(store->markContactVerified(user, "sig", "dh", QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC)));

    // One different key of the pair is enough: the signing key stays "sig" and only the agreement
    // key changes.
    EXPECT_EQ(pin("sig", "dh-new", 1, QByteArray("head"), QStringLiteral("bob"), 4000),
              ChatStore::PinOutcome::identityChanged("sig"));
    ContactRecord changed = *store->fetchContact(user);
    EXPECT_EQ(changed.ikDhPub, QByteArray("dh-new"));
    EXPECT_FALSE(changed.verified);
    EXPECT_EQ(changed.verifiedAt, std::nullopt);
    EXPECT_EQ(changed.identityChangedAt, 4000);
    // New keys start a new pin, so pinnedAt moves to the time of the change, unlike in a refresh.
    EXPECT_EQ(changed.pinnedAt, 4000);

    // Acknowledging removes the mark of the change but does not verify the new keys.
    store->acknowledgeIdentityChange(user);
    changed = *store->fetchContact(user);
    EXPECT_EQ(changed.identityChangedAt, std::nullopt);
    EXPECT_FALSE(changed.verified);

    // Changes the keys once more, so that verifying has a change to settle: it sets verified and
    // leaves no change mark.
    pin("sig-new", "dh-new", 1, QByteArray("head"), QStringLiteral("bob"), 5000);
    EXPECT_TRUE(store->markContactVerified(user, "sig-new", "dh-new", QDateTime::fromMSecsSinceEpoch(6000, Qt::UTC)));
    const ContactRecord verified = *store->fetchContact(user);
    EXPECT_TRUE(verified.verified);
    EXPECT_EQ(verified.verifiedAt, 6000);
    EXPECT_EQ(verified.identityChangedAt, std::nullopt);

    // Users without a row are no error.
    EXPECT_FALSE(store->markContactVerified(UserID::random(), "sig-new", "dh-new", QDateTime::currentDateTimeUtc()));
    store->acknowledgeIdentityChange(UserID::random());
}

// New keys pinned after the user compared the old number: that comparison verifies nothing.
TEST_F(ContactsTest, MarksVerifiedOnlyWhileTheComparedKeysAreStillPinned)
{
    pin("sig", "dh");
    pin("sig", "dh-new", 1, QByteArray("head"), QStringLiteral("bob"), 4000);
    // The pinned pair is now "sig" with "dh-new". The first row has only the signing key right,
    // the second only the agreement key, the third neither, so both keys have to match.
    const struct {
        const char* compared;
        QByteArray sig;
        QByteArray dh;
    } stale[] = {
        {"the agreement key before the change", "sig", "dh"},
        {"another signing key", "sig-other", "dh-new"},
        {"no keys", {}, {}},
    };
    for (const auto& c : stale) {
        SCOPED_TRACE(c.compared);
        EXPECT_FALSE(store->markContactVerified(user, c.sig, c.dh, QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC)));
        const ContactRecord contact = *store->fetchContact(user);
        EXPECT_FALSE(contact.verified);
        EXPECT_EQ(contact.verifiedAt, std::nullopt);
        // A refused verification must not clear the change mark either, or the user would lose the
        // notice of new keys without having compared them.
        EXPECT_EQ(contact.identityChangedAt, 4000);
    }
    // User and time are the same as in the refused calls, so the keys alone decide.
    EXPECT_TRUE(store->markContactVerified(user, "sig", "dh-new", QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC)));
    EXPECT_TRUE(store->fetchContact(user)->verified);
}

TEST_F(ContactsTest, ContactsAreOrderedByNameByteByByte)
{
    for (const char* name : {"alice", "Zed", "张三", "Bob"})
        store->pinContactIdentity(UserID::random(), QString::fromUtf8(name), "s", "d", {}, {}, QDateTime::currentDateTimeUtc());
    QStringList names;
    for (const ContactRecord& contact : store->fetchContacts())
        names << contact.username;
    // In UTF-8 "B" is 0x42, "Z" is 0x5A, "a" is 0x61 and the Chinese name starts with 0xE5. An
    // order that ignored case would put alice first.
    EXPECT_EQ(names, (QStringList{"Bob", "Zed", "alice", QString::fromUtf8("张三")}));
}

TEST_F(ContactsTest, ReplacingDevicesIsAllOrNothing)
{
    pin("sig", "dh");
    const PeerDeviceRecord b = device(QByteArray(16, '\x0b'));
    const PeerDeviceRecord a = device(QByteArray(16, '\x0a'));
    store->replacePeerDevices(user, {b, a});
    // The list was given as b, a and comes back ordered by device ID, 0x0a before 0x0b.
    EXPECT_EQ(store->fetchPeerDevices(user), (std::vector<PeerDeviceRecord>{a, b}));

    const PeerDeviceRecord c = device(QByteArray(16, '\x0c'));
    // The same device twice makes the write fail. Neither may c be left behind nor a and b be
    // lost.
    EXPECT_THROW(store->replacePeerDevices(user, {c, c}), DatabaseError);
    EXPECT_EQ(store->fetchPeerDevices(user), (std::vector<PeerDeviceRecord>{a, b}));

    // An empty list is a valid replacement and removes every device of the user.
    store->replacePeerDevices(user, {});
    EXPECT_TRUE(store->fetchPeerDevices(user).empty());
}

// A read of keys or devices stays current only while the generation stays: every write that can
// change what such a read gave moves it on.
TEST_F(ContactsTest, EveryWriteThatCanChangeKeysOrDevicesMovesThePeerKeysGenerationOn)
{
    pin("sig", "dh");
    // The writes run in this order on one store, each building on what the earlier ones left. The
    // wipes come after the key and device writes, which need the user pinned above.
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"first pin", [&] { store->pinContactIdentity(UserID::random(), QStringLiteral("eve"), "s", "d", 1, {}, {}); }},
        {"changed keys", [&] { pin("sig2", "dh2"); }},
        {"device list", [&] { store->replacePeerDevices(user, {device(QByteArray(16, '\x0d'))}); }},
        {"chat data emptied", [&] { store->clearChatData(); }},
        {"all content wiped", [&] { store->wipeAllContent(); }},
        {"file opened again", [&] { store->open(kStoreKey); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        const std::uint64_t before = store->peerKeysGeneration();
        write();
        // Only growth is required, not a step of one. The reopened file must also exceed the
        // earlier value, so the generation may not start over when the store is opened.
        EXPECT_GT(store->peerKeysGeneration(), before);
    }
}

} // namespace
} // namespace tessarin::test
