// Two devices of one account keep settings, conversation flags, contact notes and stars in step
// through the reference server, which only ever holds ciphertext; drafts from another device are
// applied; a local change not yet pushed survives a pull; items wait for missing conversations.

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/API/SyncRecords.h"
#include "TessarinKit/DeviceLink/DeviceLinkService.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Sync/AccountSyncService.h"
#include "TessarinKit/Sync/FavoriteSyncService.h"
#include "TessarinStorage/ChatStore/FileNotFoundError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include "tests/e2e/ServerFixture.h"

#include <gtest/gtest.h>

namespace tessarin::test {

// The fixture behind these tests: ann and laptop are two devices of one account, and bob is a
// separate account that serves as their peer. A change is made through one device's session,
// travels through the server, and is read from the other device's store after a round. The stores
// are also used directly, to set up conversations and to look at items that are still dirty or
// deferred.
class AccountSyncEndToEndTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ann = client(QStringLiteral("ann"));
        bob = client(QStringLiteral("bob"));
        laptop = addSecondDevice(*ann);
        conversation = Conversation::directID(ann->userID(), bob->userID());
        // Both devices of ann know bob and their conversation.
        for (SessionClient* device : {ann.get(), laptop.get()}) {
            // An item for a conversation the device does not have is set aside instead of applied,
            // so both devices need this one before flags can be compared.
            runTask(device->session->lookUpPeer(bob->userID()));
            device->store->ensureConversation(conversation, ConversationKind::direct, bob->userID(), 1);
        }
    }

    // Rounds until a page brings nothing new (a round pulls one page; bumps may start others).
    void round(SessionClient& device)
    {
        // An unmoved cursor means that the page was empty of news. The cap of ten keeps a test
        // from running forever if the cursor never settles.
        for (int i = 0; i < 10; ++i) {
            const qint64 cursor = device.store->syncCursor();
            runTask(device.session->accountSync().runAccountSyncRound());
            if (device.store->syncCursor() == cursor)
                return;
        }
    }
    // A file ann sent to bob, and a favorite of it with the message's attachment descriptor.
    std::pair<FavoriteRecord, MessagePayload::Attachment> fileFavorite(const QByteArray& bytes)
    {
        const QString path = ann->folder.filePath(QStringLiteral("report.pdf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const MessageID sent = runTask(ann->session->attachments().sendFile(path, bob->userID(), MessagePayload::Kind::file));
        // The attachment descriptor is read back from the message as ann stored it, so the
        // favorite refers to the blob that was really uploaded.
        const MessagePayload payload = MessagePayload::decode(*ann->store->fetchMessage(sent)->payload);
        const MessagePayload::Attachment attachment = payload.att->first();
        FavoriteRecord favorite;
        favorite.favID = SyncItemID::random();
        favorite.kind = FavoriteKind::file;
        favorite.title = QStringLiteral("report.pdf");
        favorite.sourceMsgID = sent;
        favorite.blobID = BlobID::fromHex(attachment.blobId);
        // Points at the file ann's device already holds for the message; the quota test relies on
        // the favorite keeping a local file.
        favorite.localPath = ann->store->fetchAttachment(*favorite.blobID)->localPath;
        favorite.createdAt = favorite.updatedAt = 1;
        return {favorite, attachment};
    }

    // The item id is made of the conversation's own bytes, so both devices arrive at the same id
    // and write to the same record on the server.
    SyncItemID conversationItem() const { return SyncItemID::fromBytes(conversation.toByteArray()); }

    std::unique_ptr<SessionClient> ann;
    std::unique_ptr<SessionClient> bob;
    std::unique_ptr<SessionClient> laptop;
    ConversationID conversation;
};

TEST_F(AccountSyncEndToEndTest, OwnDevicesShareFlagsNotesStarsAndSettingsAndTheServerSeesOnlyCiphertext)
{
    AccountSyncService& sync = ann->session->accountSync();
    runTask(sync.setConversationPinned(conversation, true));
    runTask(sync.setConversationMuted(conversation, true));
    runTask(sync.setContactNote(bob->userID(), QString::fromUtf8("同事小王")));
    runTask(sync.setContactStarred(bob->userID(), true));
    AccountSettings patch;
    patch.translateReceivedMessages = true;
    runTask(sync.updateAccountSettings(patch));
    // No round has been run on ann here, so the setters themselves pushed their changes.
    EXPECT_TRUE(ann->store->dirtySyncItems(10).empty());

    round(*laptop);
    const auto record = laptop->store->fetchConversation(conversation);
    EXPECT_TRUE(record->pinned);
    EXPECT_TRUE(record->muted);
    EXPECT_EQ(laptop->store->fetchContact(bob->userID())->note, QString::fromUtf8("同事小王"));
    EXPECT_TRUE(laptop->store->contactPreferences(bob->userID()).starred);
    EXPECT_EQ(laptop->session->accountSync().accountSettings().translateReceivedMessages, true);

    // Five changes make three items: pin and mute share the conversation's item, and note and star
    // share the contact's.
    const SyncPageDTO page = runTask(ann->api->syncItems(0, 0));
    ASSERT_EQ(page.items.size(), 3); // conversation, contact, settings
    for (const SyncItemDTO& item : page.items) {
        // The search has to run on the decoded bytes; in the base64 text a readable word would not
        // be found even if it were there.
        const QByteArray sealed = *base64::decodeStrict(item.ct);
        EXPECT_FALSE(sealed.contains(QString::fromUtf8("同事小王").toUtf8()));
        EXPECT_FALSE(sealed.contains("pinned"));
        EXPECT_FALSE(sealed.contains("translate"));
    }
    // The settings were changed last and their item closes the page, under a fixed id of 32 zero
    // digits.
    EXPECT_EQ(page.items.last().itemId, QString(32, QLatin1Char('0')));
}

TEST_F(AccountSyncEndToEndTest, DraftsFromAnotherDeviceAreAppliedAndThisClientNeverSendsOne)
{
    SyncPayload draft;
    draft.draft = QString::fromUtf8("还没写完");
    // Queued by hand to play a device that does send drafts.
    runTask(laptop->session->accountSync().queueSyncItem(Proto::SyncDomain::conversation, conversationItem(), draft));
    round(*ann);
    EXPECT_EQ(ann->store->fetchConversation(conversation)->draft, QString::fromUtf8("还没写完"));

    ann->store->setConversationDraft(conversation, QString::fromUtf8("本机草稿"));
    // The pin rewrites the item of the very conversation that now has a local draft, which is
    // where the draft could slip in. Requiring a stored payload first keeps the check below from
    // passing on nothing.
    runTask(ann->session->accountSync().setConversationPinned(conversation, true));
    const auto stored = ann->store->syncItemState(Proto::SyncDomain::conversation, conversationItem());
    ASSERT_TRUE(stored && stored->payload);
    EXPECT_FALSE(stored->payload->contains(QString::fromUtf8("本机草稿").toUtf8()));
}

TEST_F(AccountSyncEndToEndTest, APulledItemDoesNotDiscardALocalChangeThatWaitsToBePushed)
{
    // ann, offline for bumps, pins while her pushes fail; the laptop mutes meanwhile.
    runTask(ann->session->disconnect());
    const QString path = QStringLiteral("/v1/sync/1/") + conversationItem().hex();
    // The failure is used up by one call, here the push that follows the pin. The laptop later
    // writes to the same path, so the second failure is armed only after its mute has gone
    // through; armed earlier, it would hit the laptop instead of ann.
    server.control()->failCalls(QStringLiteral("PUT"), path, 503, QStringLiteral("down"));
    runTask(ann->session->accountSync().setConversationPinned(conversation, true));
    ASSERT_EQ(ann->store->dirtySyncItems(10).size(), 1u);
    runTask(laptop->session->accountSync().setConversationMuted(conversation, true));

    server.control()->failCalls(QStringLiteral("PUT"), path, 503, QStringLiteral("down"));
    runTask(ann->session->accountSync().runAccountSyncRound()); // the push fails again, the pull brings the mute
    const auto mine = ann->store->fetchConversation(conversation);
    EXPECT_TRUE(mine->pinned);
    EXPECT_TRUE(mine->muted);
    // Applying the pulled mute must not mark the item as done, because the server still lacks the
    // pin.
    ASSERT_EQ(ann->store->dirtySyncItems(10).size(), 1u);

    // No failure is armed any more, so this push carries pin and mute together, and the laptop
    // receives both.
    runTask(ann->session->accountSync().runAccountSyncRound());
    EXPECT_TRUE(ann->store->dirtySyncItems(10).empty());
    round(*laptop);
    const auto theirs = laptop->store->fetchConversation(conversation);
    EXPECT_TRUE(theirs->pinned);
    EXPECT_TRUE(theirs->muted);
}

// A page of many items is stored and marked applied a run at a time; a local change waiting in
// the middle of it is still merged, and an item for a missing conversation still waits.
TEST_F(AccountSyncEndToEndTest, APageOfManyItemsLandsAsEachAloneWould)
{
    // Offline, ann gets no bumps that would make her pull early, so the laptop's changes are still
    // waiting when the single round below runs.
    runTask(ann->session->disconnect());
    std::vector<ConversationID> chats;
    for (int i = 0; i < 30; ++i) {
        chats.push_back(ConversationID::random());
        for (SessionClient* device : {ann.get(), laptop.get()})
            device->store->ensureConversation(chats.back(), ConversationKind::direct, bob->userID(), 1);
    }
    // Known to the laptop alone, so ann has to defer its item.
    const ConversationID onlyThere = ConversationID::random();
    laptop->store->ensureConversation(onlyThere, ConversationKind::direct, bob->userID(), 1);
    const auto item = [](const ConversationID& id) { return SyncItemID::fromBytes(id.toByteArray()); };
    const QString path = QStringLiteral("/v1/sync/1/") + item(chats[12]).hex();
    server.control()->failCalls(QStringLiteral("PUT"), path, 503, QStringLiteral("down"));
    // Chat 12 lies well inside the page, with items to be applied on both sides of it; its push
    // fails and leaves the pin waiting.
    runTask(ann->session->accountSync().setConversationPinned(chats[12], true));
    for (std::size_t i = 0; i < chats.size(); ++i) {
        runTask(laptop->session->accountSync().setConversationMuted(chats[i], true));
        // Puts the item that cannot be applied in the middle as well, after chat 20, so the nine
        // chats behind it show that it does not hold up the rest.
        if (i == 20)
            runTask(laptop->session->accountSync().setConversationMuted(onlyThere, true));
    }

    // Armed again only after the laptop has written chat 12 through the same path. Without it the
    // round would push the pin first, and nothing would be left to merge.
    server.control()->failCalls(QStringLiteral("PUT"), path, 503, QStringLiteral("down"));
    // The 30 chats and the one that is deferred, which counts too.
    EXPECT_EQ(runTask(ann->session->accountSync().runAccountSyncRound()), 31);
    for (std::size_t i = 0; i < chats.size(); ++i) {
        SCOPED_TRACE(i);
        const auto chat = ann->store->fetchConversation(chats[i]);
        EXPECT_TRUE(chat->muted);
        EXPECT_EQ(chat->pinned, i == 12);
        const auto state = ann->store->syncItemState(Proto::SyncDomain::conversation, item(chats[i]));
        EXPECT_FALSE(state->deferred);
        // Only chat 12 still has something to push; an item that was merely pulled must not come
        // out dirty, or it would be sent back.
        EXPECT_EQ(state->dirty, i == 12);
    }
    EXPECT_TRUE(ann->store->syncItemState(Proto::SyncDomain::conversation, item(onlyThere))->deferred);
}

TEST_F(AccountSyncEndToEndTest, PinThenMuteBeforeAPushKeepsBothAndItemsWaitForMissingConversations)
{
    const ConversationID later = ConversationID::random();
    const SyncItemID laterItem = SyncItemID::fromBytes(later.toByteArray());
    const QString path = QStringLiteral("/v1/sync/1/") + laterItem.hex();
    // Two failures, one for the push after the pin and one for the push after the mute.
    server.control()->failCalls(QStringLiteral("PUT"), path, 503, QStringLiteral("down"), 2);
    ann->store->ensureConversation(later, ConversationKind::direct, bob->userID(), 1);
    runTask(ann->session->accountSync().setConversationPinned(later, true));
    runTask(ann->session->accountSync().setConversationMuted(later, true));
    // The second change was merged into the waiting payload. Had it replaced that payload, the pin
    // would be lost.
    const SyncPayload pending =
        SyncPayload::fromJson(*ann->store->syncItemState(Proto::SyncDomain::conversation, laterItem)->payload);
    EXPECT_EQ(pending.pinned, true);
    EXPECT_EQ(pending.muted, true);
    // Both failures are spent by now, so this round can deliver the item.
    round(*ann);

    round(*laptop); // the laptop has no such conversation yet
    const auto waiting = laptop->store->syncItemState(Proto::SyncDomain::conversation, laterItem);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->deferred);
    laptop->store->ensureConversation(later, ConversationKind::direct, bob->userID(), 1);
    // The item is applied from what the laptop had put aside; no further round is run.
    runTask(laptop->session->accountSync().replayDeferredSyncItems());
    EXPECT_TRUE(laptop->store->fetchConversation(later)->pinned);
    EXPECT_FALSE(laptop->store->syncItemState(Proto::SyncDomain::conversation, laterItem)->deferred);
}

TEST_F(AccountSyncEndToEndTest, AFavoriteFileReachesTheOtherDeviceAndLeavesTheServerWhenDeleted)
{
    // 14 bytes repeated 5000 times, 70,000 bytes in all.
    const QByteArray bytes = QByteArray("favorite file ").repeated(5000);
    auto [favorite, attachment] = fileFavorite(bytes);
    // False means that the file went to the server; the quota test gets true when it has to stay
    // on the device.
    EXPECT_FALSE(runTask(ann->session->favorites().saveFavorite(favorite, attachment)));
    const FavoriteRecord saved = *ann->store->fetchFavorite(favorite.favID);
    ASSERT_TRUE(saved.pin);
    const QString favoriteBlob = QJsonDocument::fromJson(*saved.pin).object().value(QStringLiteral("blobId")).toString();
    // The favorite has a blob of its own, separate from the one in the message.
    EXPECT_NE(favoriteBlob, attachment.blobId);

    round(*laptop);
    const auto synced = laptop->store->fetchFavorite(favorite.favID);
    ASSERT_TRUE(synced);
    // Syncing brings only the record. The file is fetched when the favorite is first opened.
    EXPECT_FALSE(synced->localPath);
    const QString opened = runTask(laptop->session->favorites().openFavorite(favorite.favID));
    QFile file(opened);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // With the log cleared, an empty log after the second opening proves that the file came from
    // the laptop's own copy.
    server.control()->clearRequestLog();
    EXPECT_EQ(runTask(laptop->session->favorites().openFavorite(favorite.favID)), opened);
    EXPECT_TRUE(server.control()->requestLog().isEmpty());

    runTask(ann->session->favorites().syncFavoriteDeletion(favorite.favID));
    EXPECT_FALSE(ann->store->fetchFavorite(favorite.favID));
    // Nothing is left to retry, so the blob should be gone from the server, and the failing
    // download confirms it.
    EXPECT_TRUE(ann->store->pendingFavoriteBlobDeletions().empty());
    EXPECT_THROW(runTask(ann->api->downloadBlob(BlobID::fromHex(favoriteBlob), ann->folder.filePath(QStringLiteral("x")))),
                 APIClient::APIError);
    round(*laptop);
    EXPECT_FALSE(laptop->store->fetchFavorite(favorite.favID));
}

TEST_F(AccountSyncEndToEndTest, AFavoriteOverTheQuotaStaysOnThisDeviceAndStillSyncs)
{
    // With a quota of zero even these few bytes are too many.
    server.control()->setFavoriteQuotaBytes(0);
    auto [favorite, attachment] = fileFavorite(QByteArray("too big for the quota"));
    EXPECT_TRUE(runTask(ann->session->favorites().saveFavorite(favorite, attachment)));
    const FavoriteRecord saved = *ann->store->fetchFavorite(favorite.favID);
    EXPECT_FALSE(saved.pin);
    ASSERT_TRUE(saved.localPath);
    EXPECT_TRUE(ann->session->vault().fileExists(*saved.localPath));
    // The attempt must not leave a temporary file behind.
    EXPECT_TRUE(QDir(ann->session->vault().scratch()).isEmpty());

    round(*laptop);
    ASSERT_TRUE(laptop->store->fetchFavorite(favorite.favID));
    // The laptop has the record but neither a local file nor a pin to fetch one with.
    EXPECT_THROW(runTask(laptop->session->favorites().openFavorite(favorite.favID)), FileNotFoundError);
}

TEST_F(AccountSyncEndToEndTest, ADeviceNameIsTrimmedCutAndShownInTheOtherDevicesList)
{
    // Two spaces, 100 letters and two spaces. Trimming leaves 100 and the cut leaves 64; cutting
    // first would keep only 62 letters.
    const QString longName = QStringLiteral("  ") + QString(100, QLatin1Char('n')) + QStringLiteral("  ");
    runTask(ann->session->accountSync().setOwnDeviceName(longName));
    EXPECT_EQ(ann->store->deviceName(ann->deviceID()), QString(64, QLatin1Char('n')));
    // Fills in a name only where there is none, so the one just set stays.
    runTask(ann->session->accountSync().ensureOwnDeviceName(QStringLiteral("电脑")));
    EXPECT_EQ(ann->store->deviceName(ann->deviceID()), QString(64, QLatin1Char('n')));

    round(*laptop);
    const auto devices = runTask(laptop->session->deviceLink().linkedDevices());
    ASSERT_EQ(devices.size(), 2);
    // The laptop was never given a name, so its entry has none.
    for (const auto& device : devices) {
        if (device.deviceID == ann->deviceID())
            EXPECT_EQ(device.name, QString(64, QLatin1Char('n')));
        else
            EXPECT_FALSE(device.name);
    }
}

} // namespace tessarin::test
