// A closed store refuses every query-family operation with `locked` before touching the
// database; the few checks that come first still answer.
#include "tests/storage/FamilyHelpers.h"

#include "TessarinStorage/Archive/HistoryArchive.h"

#include <functional>

namespace tessarin::test {
namespace {

using ChatStoreFamiliesClosedTest = StoreFixture;

// The calls are written as lambdas while the store is open and run only after it is closed, so a
// single loop can check them all. An operation is covered only if it has a row in the table, so a
// new one needs its own.
TEST_F(ChatStoreFamiliesClosedTest, EveryOperationThrowsLocked)
{
    // These random IDs name nothing stored. An open store would answer some of the calls with
    // another error, such as contactNotFound for the preferences; a closed one has to report
    // locked before it looks anything up.
    const UserID user = UserID::random();
    const BlobID blob = BlobID::random();
    const MessageID msg = MessageID::random();
    const ConversationID conv = ConversationID::random();
    const SyncItemID item = SyncItemID::random();
    const auto domain = Proto::SyncDomain::contact;
    const auto avatar = ProfileAssetRecord::Kind::avatar;
    // The lambdas capture this reference and the IDs above by reference, which works because they
    // run before the function returns.
    ChatStore& s = *store;
    // The arguments are chosen to pass the checks that come before the lock, for instance one tag
    // and not 21, or envelope 1 and not 0; otherwise those checks would answer first. The observe
    // calls have to throw when the observation is created, since no value is ever requested from
    // them. Each name is used in the trace, so that a failure shows which call it came from.
    const std::vector<std::pair<const char*, std::function<void()>>> calls{
        {"hasLocalContent", [&] { s.hasLocalContent(); }},
        {"favoriteBlobHexIDs", [&] { s.favoriteBlobHexIDs(); }},
        {"favoriteFilePaths", [&] { s.favoriteFilePaths(); }},
        {"wipeAllContent", [&] { s.wipeAllContent(); }},
        {"deleteAccount", [&] { s.deleteAccount(); }},
        {"syncItemState", [&] { s.syncItemState(domain, item); }},
        {"observeSyncItemState", [&] { s.observeSyncItemState(domain, item); }},
        {"stageSyncChange", [&] { s.stageSyncChange(domain, item, "{}", 1); }},
        {"markSyncItemPushed", [&] { s.markSyncItemPushed(domain, item, 1, 1); }},
        {"applyRemoteSyncItem", [&] { s.applyRemoteSyncItem(domain, item, 1, std::nullopt, 1); }},
        {"syncItemIDs", [&] { s.syncItemIDs(domain); }},
        {"dirtySyncItems", [&] { s.dirtySyncItems(1); }},
        {"deferredSyncItems", [&] { s.deferredSyncItems(1); }},
        {"setSyncItemDeferred", [&] { s.setSyncItemDeferred(true, domain, item); }},
        {"syncCursor", [&] { s.syncCursor(); }},
        {"advanceSyncCursor", [&] { s.advanceSyncCursor(1); }},
        {"markAttachmentViewed", [&] { s.markAttachmentViewed(blob); }},
        {"recordViewedElsewhere", [&] { s.recordViewedElsewhere(msg, {blob}, false); }},
        {"pendingViewedAnnouncements", [&] { s.pendingViewedAnnouncements(1); }},
        {"markViewedAnnounced", [&] { s.markViewedAnnounced({blob}); }},
        {"isViewedElsewhere", [&] { s.isViewedElsewhere(blob); }},
        {"enqueueControlMessage", [&] { s.enqueueControlMessage(OutboxRecord{msg, conv, "e", 0, 1, {}, {}}); }},
        {"controlOutboxEntries", [&] { s.controlOutboxEntries(); }},
        {"removeControlMessage", [&] { s.removeControlMessage(msg); }},
        {"contactPreferences", [&] { s.contactPreferences(user); }},
        {"observeContactPreferences", [&] { s.observeContactPreferences(user); }},
        {"observeAllContactPreferences", [&] { s.observeAllContactPreferences(); }},
        {"updateContactNoteAndTags", [&] { s.updateContactNoteAndTags(user, QStringLiteral("n"), {"a"}); }},
        {"setContactStarred", [&] { s.setContactStarred(true, user); }},
        {"setContactNote", [&] { s.setContactNote(user, QStringLiteral("n")); }},
        {"clearAllConversations", [&] { s.clearAllConversations(); }},
        {"clearConversation", [&] { s.clearConversation(conv); }},
        {"deleteMessages", [&] { s.deleteMessages({msg}); }},
        {"isEnvelopeCleared", [&] { s.isEnvelopeCleared(conv, 1); }},
        {"setDeviceName", [&] { s.setDeviceName(QStringLiteral("n"), DeviceID::random(), 1); }},
        {"deviceName", [&] { s.deviceName(DeviceID::random()); }},
        {"deviceNames", [&] { s.deviceNames(); }},
        {"observeDeviceNames", [&] { s.observeDeviceNames(); }},
        {"insertLocalGroupNotice",
         [&] { s.insertLocalGroupNotice(GroupNotice{GroupNotice::Operation::create, user, {}, {}, 1}, conv, 1); }},
        {"fetchHistoryPage",
         [&] { s.fetchHistoryPage(conv, {}, ChatHistoryCategory::all, std::nullopt, std::nullopt, std::nullopt, 1); }},
        {"observeMessageWindow", [&] { s.observeMessageWindow(conv, std::nullopt, 1, 1, 1); }},
        {"mediaGalleryAttachments", [&] { s.mediaGalleryAttachments(conv, blob, 1); }},
        {"observeMessagesAround", [&] { s.observeMessagesAround(message(conv, 1), 1); }},
        {"insertOutgoingMessage", [&] { s.insertOutgoingMessage(message(conv, 1), QStringLiteral("p")); }},
        {"enqueueOutbox", [&] { s.enqueueOutbox(OutboxRecord{msg, conv, "e", 0, 1, {}, {}}); }},
        {"outboxEntry", [&] { s.outboxEntry(msg); }},
        {"resetFailedMessage", [&] { s.resetFailedMessage(msg); }},
        {"failStalePendingMessages", [&] { s.failStalePendingMessages(); }},
        {"fetchProfileAsset", [&] { s.fetchProfileAsset(user, avatar); }},
        {"fetchProfileAssetsToDownload", [&] { s.fetchProfileAssetsToDownload(1); }},
        {"observeProfileAssets", [&] { s.observeProfileAssets(); }},
        {"applyProfileAsset", [&] { s.applyProfileAsset(ProfileAssetRecord{user, avatar, {}, {}, 1, {}, {}, 1}); }},
        {"setProfileAssetLocalPath", [&] { s.setProfileAssetLocalPath(user, avatar, blob, QStringLiteral("p")); }},
        {"saveOwnProfileAsset", [&] { s.saveOwnProfileAsset(ProfileAssetRecord{user, avatar, {}, {}, 1, {}, {}, 1}); }},
        {"clearRetiredProfileBlob", [&] { s.clearRetiredProfileBlob(user, avatar, blob); }},
        {"exportHistory", [&] { HistoryArchive::exportHistory(s, HistoryScope{}, folder.filePath("a.archive")); }},
    };
    // Has to come after the table is built and before the loop; with the store open, the calls
    // would do real work, the wipe and the account deletion among them.
    store->close();
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Uses try and catch in place of EXPECT_THROW because the kind of the error is checked as
        // well. An exception of another type is not caught here and fails the test.
        try {
            call();
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.kind(), StoreError::Kind::locked);
        }
    }
    // The refused export must not leave a file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(folder.filePath("a.archive")));
}

TEST_F(ChatStoreFamiliesClosedTest, ChecksThatComeBeforeThePoolStillAnswer)
{
    store->close();
    // With no messages to delete the call returns before it needs the database, whereas a list
    // with one ID throws locked in the test above.
    EXPECT_NO_THROW(store->deleteMessages({}));
    // Envelope numbers of zero and below count as not cleared without a query. The same call with
    // envelope 1 needs the database and throws locked.
    EXPECT_FALSE(store->isEnvelopeCleared(ConversationID::random(), 0));
    EXPECT_FALSE(store->isEnvelopeCleared(ConversationID::random(), -5));
    QStringList tooMany;
    // Makes 21 different tags, one more than the 20 allowed, so that cleaning cannot bring the
    // list back within the limit.
    for (int i = 0; i < 21; ++i)
        tooMany.append(QString::number(i));
    try {
        // The user is unknown and the store closed, yet the answer is tooManyTags: the tags are
        // checked before the contact is looked up and before the lock is noticed.
        store->updateContactNoteAndTags(UserID::random(), std::nullopt, tooMany);
        ADD_FAILURE() << "no error";
    } catch (const ContactPreferencesError& error) {
        EXPECT_EQ(error.kind(), ContactPreferencesError::Kind::tooManyTags);
    }
    // The scope itself is refused, so the error is an ArchiveError; the default scope in the table
    // above gets as far as the closed store and ends in locked.
    EXPECT_THROW(HistoryArchive::exportHistory(*store, HistoryScope{-1, false}, folder.filePath("a.archive")),
                 HistoryArchive::ArchiveError);
}

} // namespace
} // namespace tessarin::test
