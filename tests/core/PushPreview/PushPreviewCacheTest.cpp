/*
 * Exercises the on-disk cache that holds one account record, its senders and groups, and a log of
 * seen messages. Most tests build a CacheFixture, whose cache uses fakeVerifier, so a sender is
 * accepted by comparing its signing key with trustedKey rather than by a real signature. An
 * account has to be stored first, because replaceSenders and replaceGroups return false unless the
 * account passed in equals the stored one. markSeen returns the string kept before for that
 * message, which is how the tests read the log back. One test runs the default check on a signed
 * DeviceCert, and the last covers the account's JSON form without a database.
 */
#include "TessarinCore/PushPreview/PushPreviewCache.h"

#include "Platform/Crypto/Ed25519.h"
#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/PushPreview/PushJson.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <functional>

#include <sys/stat.h>

using namespace tessarin;
using CacheError = PushPreviewCache::CacheError;
using Policy = PushCacheAccount::PreviewPolicy;

namespace {
// fakeVerifier compares against these bytes, so a sender with another key, such as 32 times 'z',
// is refused.
const QByteArray trustedKey(32, 'k');

// Stands in for the device certificate check: a certificate "verifies" under trustedKey and
// names the device in its first 16 bytes; a shorter one does not parse.
std::optional<DeviceID> fakeVerifier(const PushCacheSender& sender)
{
    // The size is checked before the key, so a certificate that is too short throws even under the
    // trusted key. The cache passes this ProtoError on to its caller, while a nullopt from below
    // turns into CacheError::invalidRecord.
    if (sender.certificate.size() < 16)
        throw ProtoError::truncated();
    if (sender.signingKey != trustedKey)
        return std::nullopt;
    return DeviceID::fromBytes(sender.certificate.left(16));
}

// The certificate is 170 bytes: the device character 16 times, which fakeVerifier returns as the
// id, then 154 bytes of filler. senderFor('d') is therefore found again under deviceFor('d').
PushCacheSender senderFor(char device, QString name = QStringLiteral("阿明"))
{
    return PushCacheSender{trustedKey, QByteArray(32, 'a'), QByteArray(16, device) + QByteArray(154, 'c'), name};
}

DeviceID deviceFor(char device) { return DeviceID::fromBytes(QByteArray(16, device)); }

// Another prekey list gives an account that is unequal to the default one although user and device
// agree; the replacement test relies on that.
PushCacheAccount accountFor(char user, char device, QList<std::uint32_t> prekeys = {7, 9})
{
    return PushCacheAccount::make(UserID::fromBytes(QByteArray(16, user)), DeviceID::fromBytes(QByteArray(16, device)),
                                  prekeys, QStringLiteral("com.vemlo.tessarin.keys"), true, Policy::full, std::nullopt,
                                  {}, std::nullopt);
}

PushCacheGroup groupFor(char conversation, QSet<UserID> members = {UserID::fromBytes(QByteArray(16, '\x01'))})
{
    return PushCacheGroup::make(ConversationID::fromBytes(QByteArray(16, conversation)), 3, members);
}

// Compares the thrown error by value, where EXPECT_THROW would look only at its type. An exception
// of another type is not caught here and fails the test in gtest itself.
template <typename Body>
void expectCacheError(Body body, const CacheError& expected)
{
    try {
        body();
        ADD_FAILURE() << "no error";
    } catch (const CacheError& error) {
        EXPECT_EQ(error, expected);
    }
}

// Masks off the file type that st_mode also carries, so the result compares directly with a mode
// such as 0600. A failed stat is reported as a test failure.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 0777;
}

// The order of the members matters: path is built from folder, and cache opens path. Destruction
// runs the other way round, so the cache is gone before its folder is.
struct CacheFixture {
    test::TempFolder folder;
    QString path = folder.filePath(QStringLiteral("push/cache.sqlite"));
    PushPreviewCache cache{path, fakeVerifier};
    // One fixed id, so that a second markSeen in a test meets the entry left by the first.
    const MessageID message = MessageID::fromBytes(QByteArray(16, 'm'));
};
} // namespace

TEST(PushPreviewCacheTest, FreshFileIsPrivateAndEmpty)
{
    CacheFixture fixture;
    EXPECT_EQ(modeOf(fixture.path), 0600u);
    // A folder that was there before the cache was opened keeps its mode instead, see
    // AnExistingFolderKeepsItsMode.
    EXPECT_EQ(modeOf(fixture.folder.filePath(QStringLiteral("push"))), 0700u);
    EXPECT_EQ(fixture.cache.loadAccount(), std::nullopt);
    EXPECT_EQ(fixture.cache.sender(deviceFor('d')), std::nullopt);
    EXPECT_EQ(fixture.cache.group(ConversationID::fromBytes(QByteArray(16, 'g'))), std::nullopt);
    EXPECT_EQ(fixture.cache.loadContext(deviceFor('d')), std::nullopt);
    // With no account stored there is nothing for the given account to equal, so both replacements
    // are refused. The repeated sender lookup shows that the refused call wrote nothing.
    EXPECT_FALSE(fixture.cache.replaceSenders({senderFor('d')}, accountFor('u', 'x')));
    EXPECT_FALSE(fixture.cache.replaceGroups({groupFor('g')}, accountFor('u', 'x')));
    EXPECT_EQ(fixture.cache.sender(deviceFor('d')), std::nullopt);
    // The write-ahead log holds the same names; it takes the database file's mode.
    fixture.cache.storeSnapshot(accountFor('u', 'x'), {senderFor('d')});
    EXPECT_EQ(modeOf(fixture.path + QStringLiteral("-wal")), 0600u);
}

TEST(PushPreviewCacheTest, SnapshotReplacesEverythingAndKeepsSeenForTheSameDevice)
{
    CacheFixture fixture;
    const PushCacheAccount account = accountFor('u', 'x');
    fixture.cache.storeSnapshot(account, {senderFor('d'), senderFor('e')});
    // storeSnapshot takes no groups, so the group is added afterwards under the same account. This
    // must succeed, or the later check that the group is gone would prove nothing.
    ASSERT_TRUE(fixture.cache.replaceGroups({groupFor('g')}, account));
    fixture.cache.markSeen(fixture.message, QStringLiteral("r1"), QDateTime::currentDateTimeUtc());

    EXPECT_EQ(fixture.cache.loadAccount(), account);
    EXPECT_EQ(fixture.cache.loadContext(deviceFor('e')), std::pair(account, senderFor('e')));

    // Same user and device: the seen log stays, senders and groups are replaced.
    fixture.cache.storeSnapshot(account, {senderFor('f')});
    EXPECT_EQ(fixture.cache.sender(deviceFor('d')), std::nullopt);
    EXPECT_EQ(fixture.cache.group(ConversationID::fromBytes(QByteArray(16, 'g'))), std::nullopt);
    // Getting r1 back proves that the log outlived the snapshot. The same call leaves r2 in its
    // place, so the nullopt expected further down can come only from the log being emptied.
    EXPECT_EQ(fixture.cache.markSeen(fixture.message, QStringLiteral("r2"), QDateTime::currentDateTimeUtc()),
              QStringLiteral("r1"));

    // Another device: the seen log is emptied.
    fixture.cache.storeSnapshot(accountFor('u', 'y'), {});
    EXPECT_EQ(fixture.cache.markSeen(fixture.message, QStringLiteral("r3"), QDateTime::currentDateTimeUtc()),
              std::nullopt);
}

TEST(PushPreviewCacheTest, UpdateAccountDropsTheRestOnlyForAnotherAccount)
{
    CacheFixture fixture;
    const PushCacheAccount account = accountFor('u', 'x');
    fixture.cache.storeSnapshot(account, {senderFor('d')});
    fixture.cache.markSeen(fixture.message, QStringLiteral("r1"), QDateTime::currentDateTimeUtc());

    // Only the policy differs while user and device agree, so this counts as the same account and
    // the sender stays.
    PushCacheAccount quieter = account;
    quieter.previewPolicy = Policy::names;
    fixture.cache.updateAccount(quieter);
    EXPECT_EQ(fixture.cache.loadAccount(), quieter);
    EXPECT_EQ(fixture.cache.sender(deviceFor('d')), senderFor('d'));

    // Only the user changes, from 'u' to 'v', and device 'x' is kept; that alone drops both the
    // senders and the seen log.
    fixture.cache.updateAccount(accountFor('v', 'x'));
    EXPECT_EQ(fixture.cache.sender(deviceFor('d')), std::nullopt);
    EXPECT_EQ(fixture.cache.markSeen(fixture.message, QStringLiteral("r2"), QDateTime::currentDateTimeUtc()),
              std::nullopt);
}

TEST(PushPreviewCacheTest, ReplacementsNeedExactlyTheStoredAccount)
{
    CacheFixture fixture;
    const PushCacheAccount account = accountFor('u', 'x');
    fixture.cache.storeSnapshot(account, {senderFor('d')});

    // Matching user and device is not enough here: the extra prekey 11 makes the record unequal to
    // the stored one, so the call returns false and sender 'd' stays.
    EXPECT_FALSE(fixture.cache.replaceSenders({senderFor('e')}, accountFor('u', 'x', {7, 9, 11})));
    EXPECT_EQ(fixture.cache.sender(deviceFor('d')), senderFor('d'));
    EXPECT_EQ(fixture.cache.sender(deviceFor('e')), std::nullopt);

    EXPECT_TRUE(fixture.cache.replaceSenders({senderFor('e')}, account));
    EXPECT_EQ(fixture.cache.sender(deviceFor('d')), std::nullopt);
    EXPECT_EQ(fixture.cache.sender(deviceFor('e')), senderFor('e'));
}

TEST(PushPreviewCacheTest, InvalidRecordsWriteNothing)
{
    CacheFixture fixture;
    const PushCacheAccount account = accountFor('u', 'x');
    // Sender 'd' is the witness: it must still be there, and 'e' must not, after the rejected
    // calls below.
    fixture.cache.storeSnapshot(account, {senderFor('d')});

    PushCacheSender untrusted = senderFor('e');
    untrusted.signingKey = QByteArray(32, 'z');
    // Leaves 31 bytes of the 32-byte agreement key.
    PushCacheSender shortAgreement = senderFor('e');
    shortAgreement.agreementKey.chop(1);
    // One entry past the limit. The other side of the limit, exactly maxEntries senders, is
    // accepted in ManySendersAndGroupKeysInEitherCase.
    const QList<PushCacheSender> tooMany(PushPreviewCache::maxEntries + 1, senderFor('e'));
    // The first list puts a valid sender ahead of the untrusted one, so a cache that kept what it
    // wrote before meeting the bad entry would leave 'e' behind and fail the lookup below.
    for (const auto& senders : {QList{senderFor('e'), untrusted}, QList{shortAgreement}, tooMany}) {
        expectCacheError([&] { fixture.cache.replaceSenders(senders, account); }, CacheError::invalidRecord());
        expectCacheError([&] { fixture.cache.storeSnapshot(account, senders); }, CacheError::invalidRecord());
    }
    // Three bytes are fewer than the 16 fakeVerifier needs, so the parse error comes out here
    // instead of a CacheError.
    PushCacheSender unparsable = senderFor('e');
    unparsable.certificate = QByteArray(3, 'c');
    EXPECT_THROW(fixture.cache.replaceSenders({unparsable}, account), ProtoError);
    EXPECT_EQ(fixture.cache.sender(deviceFor('d')), senderFor('d'));
    EXPECT_EQ(fixture.cache.sender(deviceFor('e')), std::nullopt);

    // The record keeps its ids as text, so a malformed one can be put in after make has built a
    // proper group.
    PushCacheGroup badMember = groupFor('g');
    badMember.members.insert(QStringLiteral("not-an-id"));
    QSet<UserID> crowd;
    // The bound is inclusive, so the set ends up with maxMembers + 1 ids, one too many.
    for (int i = 0; i <= PushPreviewCache::maxMembers; ++i)
        crowd.insert(UserID::random());
    PushCacheGroup badID = groupFor('g');
    badID.conversationID = QStringLiteral("xyz");
    for (const auto& group : {badMember, groupFor('g', crowd), badID})
        expectCacheError([&] { fixture.cache.replaceGroups({group}, account); }, CacheError::invalidRecord());

    PushCacheAccount huge = account;
    huge.keychainService = QString();
    // With an empty service name this is the size of everything around the value. Each 'k' then
    // adds one byte, so the length below gives a record exactly one byte over the limit: with a
    // base of 300 and a limit of 1000, 701 letters would make 1001 bytes. Chopping one letter
    // lands on the limit, which is accepted.
    const qsizetype base = QJsonDocument(huge.toJson()).toJson(QJsonDocument::Compact).size();
    huge.keychainService = QString(PushPreviewCache::maxRecordSize + 1 - base, u'k');
    expectCacheError([&] { fixture.cache.updateAccount(huge); }, CacheError::invalidRecord());
    huge.keychainService.chop(1);
    fixture.cache.updateAccount(huge);
    EXPECT_EQ(fixture.cache.loadAccount(), huge);
}

TEST(PushPreviewCacheTest, ManySendersAndGroupKeysInEitherCase)
{
    CacheFixture fixture;
    const PushCacheAccount account = accountFor('u', 'x');
    QList<PushCacheSender> senders;
    for (int i = 0; i < PushPreviewCache::maxEntries; ++i) {
        QByteArray device(16, '\0');
        // The counter is spread over two bytes, high byte first, to keep the ids distinct: 258
        // gives 1 and 2. One byte alone would repeat after 256 senders.
        device[0] = static_cast<char>(i >> 8);
        device[1] = static_cast<char>(i);
        senders.append(PushCacheSender{trustedKey, QByteArray(32, 'a'), device + QByteArray(154, 'c'), std::nullopt});
    }
    fixture.cache.storeSnapshot(account, senders);
    EXPECT_EQ(fixture.cache.sender(DeviceID::fromBytes(senders.last().certificate.left(16))), senders.last());

    // A group written with an upper-case id is found through the id.
    PushCacheGroup group = groupFor('\xab');
    // The byte 0xab is chosen because its hex form has letters for toUpper to change; the id of
    // groupFor('g') is 67 repeated and would look the same in either case.
    group.conversationID = group.conversationID.toUpper();
    ASSERT_TRUE(fixture.cache.replaceGroups({group}, account));
    EXPECT_EQ(fixture.cache.group(ConversationID::fromBytes(QByteArray(16, '\xab'))), group);
}

TEST(PushPreviewCacheTest, AnExistingFolderKeepsItsMode)
{
    test::TempFolder folder;
    const QString shared = folder.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // Set explicitly, because the mode mkpath leaves depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    { PushPreviewCache cache(shared + QStringLiteral("/cache.sqlite"), fakeVerifier); }
    // Only the database file is made private; the folder around it is left as it was found.
    EXPECT_EQ(modeOf(shared), 0755u);
    EXPECT_EQ(modeOf(shared + QStringLiteral("/cache.sqlite")), 0600u);
}

TEST(PushPreviewCacheTest, StoredAccountWithABadIdFailsToLoad)
{
    CacheFixture fixture;
    PushCacheAccount broken = accountFor('u', 'x');
    // storeSnapshot accepts the malformed user id, and the error appears on reading. loadContext
    // fails as well, although the sender it asks for is sound, because it returns the account too.
    broken.userID = QStringLiteral("abc");
    fixture.cache.storeSnapshot(broken, {senderFor('d')});
    expectCacheError([&] { fixture.cache.loadAccount(); }, CacheError::invalidRecord());
    expectCacheError([&] { fixture.cache.loadContext(deviceFor('d')); }, CacheError::invalidRecord());
}

TEST(PushPreviewCacheTest, SeenLogKeepsTheLatestThousand)
{
    CacheFixture fixture;
    // The calls below share this one time, so it cannot tell older entries from newer ones; what
    // counts is the order in which messages were marked.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(fixture.cache.markSeen(fixture.message, QStringLiteral("first"), now), std::nullopt);
    EXPECT_EQ(fixture.cache.markSeen(fixture.message, QStringLiteral("second"), now), QStringLiteral("first"));

    const MessageID oldest = MessageID::random();
    fixture.cache.markSeen(oldest, QStringLiteral("oldest"), now);
    // With fixture.message and oldest already in, these 998 fill the log to 1000. Marking
    // fixture.message again adds no entry but moves it to the end, which leaves oldest first in
    // line. The next new message would be number 1001, so oldest is dropped and reported as unseen
    // afterwards.
    for (int i = 0; i < 998; ++i)
        fixture.cache.markSeen(MessageID::random(), QStringLiteral("r"), now);
    // Marking again makes a message the newest, so it survives the next insertion.
    EXPECT_EQ(fixture.cache.markSeen(fixture.message, QStringLiteral("third"), now), QStringLiteral("second"));
    fixture.cache.markSeen(MessageID::random(), QStringLiteral("r"), now);
    EXPECT_EQ(fixture.cache.markSeen(oldest, QStringLiteral("again"), now), std::nullopt);
    EXPECT_EQ(fixture.cache.markSeen(fixture.message, QStringLiteral("fourth"), now), QStringLiteral("third"));

    // One character over the limit. The next call still gets "fourth" back, so the refused call
    // left the entry alone, and 1024 characters are accepted.
    expectCacheError([&] { fixture.cache.markSeen(fixture.message, QString(1025, u'x'), now); },
                     CacheError::invalidRecord());
    EXPECT_EQ(fixture.cache.markSeen(fixture.message, QString(1024, u'x'), now), QStringLiteral("fourth"));
}

TEST(PushPreviewCacheTest, RemoveAllEmptiesBothTables)
{
    CacheFixture fixture;
    fixture.cache.storeSnapshot(accountFor('u', 'x'), {senderFor('d')});
    fixture.cache.markSeen(fixture.message, QStringLiteral("r"), QDateTime::currentDateTimeUtc());
    fixture.cache.removeAll();
    EXPECT_EQ(fixture.cache.loadAccount(), std::nullopt);
    // A nullopt for a message marked just before shows that the seen log went along with the
    // account.
    EXPECT_EQ(fixture.cache.markSeen(fixture.message, QStringLiteral("r"), QDateTime::currentDateTimeUtc()),
              std::nullopt);
}

TEST(PushPreviewCacheTest, StandardCheckVerifiesTheDeviceCertificate)
{
    test::TempFolder folder;
    // No verifier is passed, so the cache's default certificate check runs.
    PushPreviewCache cache(folder.filePath(QStringLiteral("cache.sqlite")));
    const auto identity = crypto::Ed25519PrivateKey::generate();
    DeviceCert certificate;
    certificate.userID = UserID::random();
    certificate.deviceID = DeviceID::random();
    certificate.dkSigPub = crypto::Ed25519PrivateKey::generate().publicKey().raw();
    certificate.dkDhPub = QByteArray(32, 'x');
    certificate.issuedAt = 1'700'000'000'000;
    certificate.sign(identity);
    // The signing key is the public half of identity, the key that signed the certificate, and not
    // the dkSigPub inside it.
    const PushCacheSender sender{identity.publicKey().raw(), QByteArray(32, 'a'), certificate.serialized(), std::nullopt};

    const PushCacheAccount account = accountFor('u', 'x');
    cache.storeSnapshot(account, {sender});
    EXPECT_EQ(cache.sender(certificate.deviceID), sender);

    PushCacheSender impostor = sender;
    // The certificate is untouched and the key is a well-formed one, but it did not make the
    // signature. That gives invalidRecord, while the certificate cut by one byte below no longer
    // parses and gives ProtoError.
    impostor.signingKey = crypto::Ed25519PrivateKey::generate().publicKey().raw();
    expectCacheError([&] { cache.replaceSenders({impostor}, account); }, CacheError::invalidRecord());
    PushCacheSender truncated = sender;
    truncated.certificate.chop(1);
    EXPECT_THROW(cache.replaceSenders({truncated}, account), ProtoError);
    EXPECT_EQ(cache.sender(certificate.deviceID), sender);
}

TEST(PushCacheRecordsTest, AccountDefaultsAndJsonForm)
{
    // prekeyID is taken from the list as its largest entry, or 0 for an empty list. In {4, 11, 2}
    // the largest is neither first nor last, so picking by position would fail.
    EXPECT_EQ(accountFor('u', 'x', {}).prekeyID, 0u);
    EXPECT_EQ(accountFor('u', 'x', {4, 11, 2}).prekeyID, 11u);

    const QByteArray stored = R"({"userID":"75757575757575757575757575757575","deviceID":"78787878787878787878787878787878",)"
                              R"("prekeyID":9,"keychainService":"svc","enabled":false,"previewPolicy":"names",)"
                              R"("mutedConversations":["aa"],"conversationNames":{"bb":"家"}})";
    const PushCacheAccount account = PushCacheAccount::fromJson(pushjson::parseObject(stored));
    EXPECT_EQ(account.userID, UserID::fromBytes(QByteArray(16, 'u')).hex());
    // The stored text has no list of retained prekeys, so the list falls back to prekeyID alone.
    EXPECT_EQ(account.retainedPrekeyIDs, QList<std::uint32_t>{9});
    EXPECT_FALSE(account.enabled);
    EXPECT_EQ(account.previewPolicy, Policy::names);
    EXPECT_EQ(account.sound, std::nullopt);
    EXPECT_EQ(account.mutedConversations, QSet<QString>{QStringLiteral("aa")});
    EXPECT_EQ(account.conversationNames->value(QStringLiteral("bb")), QStringLiteral("家"));
    EXPECT_EQ(PushCacheAccount::fromJson(account.toJson()), account);
    // An unset sound is left out of the JSON altogether.
    EXPECT_FALSE(account.toJson().contains(QStringLiteral("sound")));

    // Each pass spoils one field: the policy gets a value that is not known, and the other two
    // lose their key to an unrelated one. None of the three may fall back to a default.
    for (const char* broken : {R"("previewPolicy":"names")", R"("enabled":false)", R"("prekeyID":9)"}) {
        QByteArray changed = stored;
        changed.replace(broken, QByteArray(broken).contains("previewPolicy") ? R"("previewPolicy":"loud")"
                                                                              : R"("other":1)");
        EXPECT_THROW(PushCacheAccount::fromJson(pushjson::parseObject(changed)), pushjson::DecodingError) << broken;
    }
}
