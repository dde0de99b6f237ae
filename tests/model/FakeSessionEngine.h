/*
 * Stands in for the session engine in model tests. A test sets public fields beforehand (error
 * slots, outcome queues, holds, canned results), drives the model, then reads other public fields
 * to see which calls arrived and with what arguments. Changes to flags, contacts and favorites are
 * written to the ChatStore given to the constructor, which is held by reference and must outlive
 * the engine's use of it. Restoring or registering opens that store and sets the identity; logging
 * out clears the identity and closes the store.
 */
#pragma once

#include "Tessarin/Model/SessionEngine.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "tests/model/FakeDeviceLinkEngine.h"
#include "tests/model/FakeMomentsSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoro/QCoroTimer>

#include <deque>
#include <functional>
#include <exception>
#include <stdexcept>

namespace tessarin::test {

// The engine as a script: each operation records its call and fails when the test says so.
// Every operation suspends once before it fails, like the real engine's network calls.
class FakeSessionEngine final : public SessionEngine {
public:
    ~FakeSessionEngine() override; // in tests/model/fakes: compiled once, not in every test file
    explicit FakeSessionEngine(ChatStore& store) : m_store(store) {}

    // Both restore() and registerAccount() open the store with this one value, so a test that
    // opens the store itself can pass the same key.
    static QString storeKey() { return QString(64, QLatin1Char('a')); }

    // The call is counted before anything can fail, and restoreError is looked at ahead of
    // storedIdentity. With no stored identity the answer is false and the store is not opened.
    QCoro::Task<bool> restore() override
    {
        co_await yieldOnce();
        ++restoreCalls;
        if (restoreError)
            std::rethrow_exception(restoreError);
        if (!storedIdentity)
            co_return false;
        // The store is opened before identity is set, so if open() throws, currentIdentity() still
        // reports what it did before.
        m_store.open(storeKey());
        identity = storedIdentity;
        co_return true;
    }
    QCoro::Task<bool> hasPreviousAccountData() override
    {
        co_await yieldOnce();
        // Old data is reported only while nobody is signed in; with an identity set the answer is
        // false whatever the flag says.
        co_return !identity && previousAccountData;
    }
    std::optional<LocalIdentity> currentIdentity() const override { return identity; }
    // Logs the attempt as one string, so code "abc" and name "carol" give "abc/carol", and ignores
    // the URL. With registerError set, the attempt is still logged but identity and store stay
    // untouched.
    QCoro::Task<void> registerAccount(QString inviteCode, QString username, QUrl) override
    {
        co_await yieldOnce();
        registered.append(inviteCode + QLatin1Char('/') + username);
        if (registerError)
            std::rethrow_exception(registerError);
        identity = LocalIdentity::generate(username);
        // Kept as the stored identity too, so a later restore() on this fake finds the account.
        storedIdentity = identity;
        m_store.open(storeKey());
    }
    // A logoutError is thrown after the options are logged but before any state changes, so a
    // failed logout leaves the account signed in and the store as it was.
    QCoro::Task<LogoutResult> logout(LogoutOptions options) override
    {
        co_await yieldOnce();
        logoutOptions.push_back(options);
        if (logoutError)
            std::rethrow_exception(logoutError);
        // Runs while the identity is still set and before the store is closed, so the callback can
        // use both. If it throws, none of the steps below happen.
        if (options.beforeDisconnect) {
            QCoro::Task<void> before = options.beforeDisconnect();
            co_await std::move(before);
        }
        identity.reset();
        storedIdentity.reset();
        // Decides what hasPreviousAccountData() answers from here on: with the identity now
        // cleared, it returns exactly this flag.
        previousAccountData = options.preserveHistory;
        m_events->finish();
        m_store.close();
        co_return LogoutResult{options.confirmDeregister};
    }
    // Only the previousAccountData flag is cleared; m_store is not touched. A call made while
    // signed in is counted and then refused.
    QCoro::Task<void> eraseLocalStore() override
    {
        co_await yieldOnce();
        ++eraseCalls;
        if (identity)
            throw std::runtime_error("already registered");
        previousAccountData = false;
    }

    // Each call uses up one entry of loginOutcomes; a null entry or an empty queue means success.
    // With {error, nullptr} the first call throws, and the second and later ones succeed.
    QCoro::Task<void> login() override
    {
        co_await yieldOnce();
        ++loginCalls;
        if (!loginOutcomes.empty()) {
            std::exception_ptr outcome = loginOutcomes.front();
            // Removed before the rethrow, so a failed attempt consumes its entry and the next call
            // sees the next one.
            loginOutcomes.pop_front();
            if (outcome)
                std::rethrow_exception(outcome);
        }
    }
    // Follows the same scheme as login() but with its own queue, so a test can let the login
    // succeed and the connection after it fail.
    QCoro::Task<void> connect() override
    {
        co_await yieldOnce();
        ++connectCalls;
        if (!connectOutcomes.empty()) {
            std::exception_ptr outcome = connectOutcomes.front();
            connectOutcomes.pop_front();
            if (outcome)
                std::rethrow_exception(outcome);
        }
    }
    // Has no suspension: a QCoro::Task starts running when it is called, so the count has already
    // gone up when the caller gets the task back.
    QCoro::Task<void> reconnectNow() override
    {
        ++reconnectCalls;
        co_return;
    }
    std::shared_ptr<SessionEventStream> events() override { return m_events; }
    // Completes at once when no hold is set, without a turn of the event loop.
    QCoro::Task<void> untilWrittenAccepted() override
    {
        ++acceptanceWaits;
        // The local copy keeps the Wakeup alive through the wait even if the test replaces or
        // clears acceptanceHold in the meantime.
        if (const std::shared_ptr<Wakeup> hold = acceptanceHold)
            co_await hold->wait();
    }
    // Unlike logout(), this finishes the event stream but leaves the identity and the store alone.
    QCoro::Task<void> shutdown() override
    {
        co_await yieldOnce();
        ++shutdownCalls;
        m_events->finish();
    }

    void setAutomaticDownloads(bool files, qint64 maximumBytes, bool viewed) override
    {
        downloads = {files, maximumBytes, viewed};
    }
    void setSendsOriginalImages(bool original) override { sendsOriginalImages = original; }

    QCoro::Task<UserID> lookUpPeer(UserID userID) override
    {
        co_await yieldOnce();
        if (lookUpError)
            std::rethrow_exception(lookUpError);
        co_return userID;
    }
    // Without a hold this records the friend after one suspension. With one, it parks until the
    // hold is woken or the stop token fires, and a stopped call ends in stoppedFriendRecordings
    // and not in recordedFriends.
    QCoro::Task<void> recordFriend(UserID friendID, std::stop_token stop) override
    {
        co_await yieldOnce();
        if (const std::shared_ptr<Wakeup> hold = recordFriendHold) {
            // A stop_callback runs its function inside the constructor when stop was already
            // requested. That wake would come before the wait and be lost, which is why the next
            // check skips the wait in that case.
            const std::stop_callback wake(stop, [hold] { hold->wakeAll(); });
            if (!stop.stop_requested()) {
                // Raised directly before the wait with no suspension in between. A test should
                // wait for this count to rise before it wakes the hold.
                ++heldFriendRecordings;
                co_await hold->wait();
            }
        }
        // Both ways out of the wait arrive here, so the token, and not the wake itself, tells a
        // cancelled recording from a released one.
        if (stop.stop_requested()) {
            stoppedFriendRecordings.push_back(friendID);
            throw OperationCancelled();
        }
        // Added before recordFriendError is checked, so the list also holds recordings that then
        // failed.
        recordedFriends.push_back(friendID);
        if (recordFriendError)
            std::rethrow_exception(recordFriendError);
    }
    QCoro::Task<QString> directoryUsername(UserID userID) override
    {
        // Logged before the suspension, so the order of requests can be checked while the answers
        // are still on their way.
        directoryLookups.push_back(userID);
        co_await yieldOnce();
        // Looked up after the suspension, so a name the test adds in the meantime is found.
        const auto name = directoryNames.constFind(userID);
        if (name == directoryNames.constEnd())
            throw std::runtime_error("no such user");
        co_return *name;
    }
    QCoro::Task<MessageID> sendText(ConversationID conversationID, QString text,
                                    std::optional<MessagePayload::Quote> quote,
                                    std::optional<QStringList> mentions) override
    {
        co_await yieldOnce();
        savedTexts.push_back({conversationID, text, quote, mentions});
        if (saveError)
            std::rethrow_exception(saveError);
        // Each successful save gets a fresh random ID. It is not kept in savedTexts, so a test has
        // to follow it through the model or through `delivered`.
        co_return MessageID::random();
    }
    QCoro::Task<void> sendTextToGroup(MessageID messageID) override
    {
        co_await yieldOnce();
        delivered.append(messageID);
        if (deliverError)
            std::rethrow_exception(deliverError);
    }
    QCoro::Task<void> recall(MessageID messageID, UserID) override
    {
        co_await yieldOnce();
        recalled.append(messageID);
        if (recallError)
            std::rethrow_exception(recallError);
    }
    // Shares both the `recalled` list and recallError with recall(), so the list alone does not
    // tell which of the two was called.
    QCoro::Task<void> recallInGroup(MessageID messageID, ConversationID) override
    {
        co_await yieldOnce();
        recalled.append(messageID);
        if (recallError)
            std::rethrow_exception(recallError);
    }
    QCoro::Task<void> sendTyping(UserID peer, bool active) override
    {
        // Recorded when the engine takes it; it finishes a turn later.
        typingSent.push_back({peer, active, clockMillis ? clockMillis() : 0});
        co_await yieldOnce();
        if (typingError)
            std::rethrow_exception(typingError);
    }
    QCoro::Task<void> setConversationPinned(ConversationID conversationID, bool pinned) override
    {
        QCoro::Task<bool> turn = waitForFlagTurn();
        // On false the engine is gone, so flagError and m_store must not be read; returning uses
        // only this coroutine's own frame.
        if (!co_await std::move(turn))
            co_return;
        if (flagError)
            std::rethrow_exception(flagError);
        m_store.setConversationPinned(conversationID, pinned);
    }
    // Waits at the same flagGate and fails with the same flagError as the pin change, so a test
    // holds or breaks both kinds together.
    QCoro::Task<void> setConversationMuted(ConversationID conversationID, bool muted) override
    {
        QCoro::Task<bool> turn = waitForFlagTurn();
        if (!co_await std::move(turn))
            co_return;
        if (flagError)
            std::rethrow_exception(flagError);
        m_store.setConversationMuted(conversationID, muted);
    }
    QCoro::Task<void> setContactStarred(UserID contact, bool starred) override
    {
        co_await yieldOnce();
        // The store takes the flag first and the contact second, the reverse of this method's
        // parameters.
        m_store.setContactStarred(starred, contact);
    }
    QCoro::Task<void> setContactPreferences(UserID contact, std::optional<QString> note, QStringList tags) override
    {
        co_await yieldOnce();
        m_store.updateContactNoteAndTags(contact, note, tags);
    }

    // The error is checked before the append, so `avatars` holds only successful updates.
    // updateCover() works the same way and shares profileError.
    QCoro::Task<void> updateAvatar(QByteArray image) override
    {
        co_await yieldOnce();
        if (profileError)
            std::rethrow_exception(profileError);
        avatars.append(image);
    }
    QCoro::Task<void> updateCover(QString path) override
    {
        co_await yieldOnce();
        if (profileError)
            std::rethrow_exception(profileError);
        covers.append(path);
    }
    std::optional<QString> profileCoverFile(const UserID& user) const override
    {
        // Checks for the key and not the value, so a user mapped to an empty path gets an empty
        // string, and only an unlisted user gets nullopt.
        if (!coverFiles.contains(user))
            return std::nullopt;
        return coverFiles.value(user);
    }
    QCoro::Task<AccountSettings> currentAccountSettings() override
    {
        co_await yieldOnce();
        co_return storedSettings;
    }
    // Logs the changes before suspending and does not merge them into storedSettings, so
    // currentAccountSettings() goes on returning what the test put there.
    QCoro::Task<void> updateAccountSettings(AccountSettings changes) override
    {
        settingsUpdates.push_back(changes);
        co_await yieldOnce();
        if (settingsError)
            std::rethrow_exception(settingsError);
    }

    QCoro::Task<void> sendFile(UserID, QString path, MessagePayload::Kind kind, Progress progress) override
    {
        co_return co_await sendOne(path, kind, progress);
    }
    QCoro::Task<void> sendImage(ConversationID, QString path, MessagePayload::Kind kind, Progress progress) override
    {
        co_return co_await sendOne(path, kind, progress);
    }
    // Logs the whole batch as one entry and checks only its first path against failingPaths. With
    // paths {a, b}, a failing "a" fails the batch, while a failing "b" does not and progress
    // reports (2, 2). The list must not be empty, because first() needs an element.
    QCoro::Task<void> sendImageBatch(QStringList paths, std::optional<UserID>, std::optional<ConversationID>,
                                     Progress progress) override
    {
        co_await yieldOnce();
        batches.append(paths);
        if (failingPaths.contains(paths.first()))
            throw std::runtime_error("batch failed");
        if (progress)
            progress(paths.size(), paths.size());
    }
    MomentsSession& moments() override { return momentsSession; }
    FakeMomentsSession momentsSession;

    QCoro::Task<void> openAttachment(BlobID blobID) override
    {
        co_await yieldOnce();
        opened.append(blobID);
        if (openError)
            std::rethrow_exception(openError);
    }
    // The model does not wait for this report, so it may outlive the engine: nothing here is
    // touched after the suspension.
    QCoro::Task<void> markAttachmentViewed(BlobID blobID) override
    {
        viewed.append(blobID);
        co_await yieldOnce();
    }
    std::optional<BlobID> attachmentMessageID(const QString&) const override { return std::nullopt; }

    QCoro::Task<GroupView> groupView(ConversationID conversationID) override
    {
        co_await yieldOnce();
        ++groupViewCalls;
        // Runs before the error check and the lookup, so the callback can still change
        // groupViewError or groupViews for this very call.
        if (onGroupView)
            onGroupView(conversationID);
        if (groupViewError)
            std::rethrow_exception(groupViewError);
        // An unscripted group replays healthy; its members are the store's rows.
        co_return groupViews.value(conversationID, GroupView(conversationID));
    }
    QCoro::Task<void> groupChainState(ConversationID conversationID) override
    {
        co_await yieldOnce();
        groupOperations.append(QStringLiteral("sync ") + conversationID.shortHex());
        if (onGroupSync)
            onGroupSync(conversationID);
    }
    // Logs name and member count, so "Team" with two members gives "create Team 2". The returned
    // ID is createdGroup, the same for each call until the test changes it, and no conversation is
    // written to the store.
    QCoro::Task<ConversationID> createGroup(QString name, QList<UserID> members) override
    {
        co_await yieldOnce();
        groupOperations.append(QStringLiteral("create %1 %2").arg(name).arg(members.size()));
        if (groupError)
            std::rethrow_exception(groupError);
        co_return createdGroup;
    }
    QCoro::Task<void> addGroupMembers(QList<UserID> users, ConversationID conversationID) override
    {
        const QCoro::Task<void> operation = groupOperation(QStringLiteral("add %1").arg(users.size()), conversationID);
        co_await operation;
    }
    QCoro::Task<void> removeGroupMembers(QList<UserID> users, ConversationID conversationID) override
    {
        const QCoro::Task<void> operation =
            groupOperation(QStringLiteral("remove %1").arg(users.size()), conversationID);
        co_await operation;
    }
    // The log entry says whether admin was granted or removed and in which group, but not for
    // which user.
    QCoro::Task<void> setGroupAdmin(UserID, bool isAdmin, ConversationID conversationID) override
    {
        const QCoro::Task<void> operation =
            groupOperation(isAdmin ? QStringLiteral("setAdmin") : QStringLiteral("unsetAdmin"), conversationID);
        co_await operation;
    }
    QCoro::Task<void> renameGroup(ConversationID conversationID, QString name) override
    {
        const QCoro::Task<void> operation = groupOperation(QStringLiteral("rename ") + name, conversationID);
        co_await operation;
    }
    QCoro::Task<void> leaveGroup(ConversationID conversationID) override
    {
        const QCoro::Task<void> operation = groupOperation(QStringLiteral("leave"), conversationID);
        co_await operation;
    }
    std::shared_ptr<CallSignalChannel> callSignalChannel() override { return callChannel; }

    QCoro::Task<bool> saveFavorite(FavoriteRecord record, std::optional<MessagePayload::Attachment> attachment) override
    {
        co_await yieldOnce();
        savedFavorites.push_back({record, attachment});
        // Checked after the attempt is logged and before the store is written, so a failed save
        // leaves no row behind. deleteFavorite() keeps the same order.
        if (favoriteError)
            std::rethrow_exception(favoriteError);
        m_store.upsertFavorite(record);
        // The answer is whatever the test set, independent of what was just stored.
        co_return favoriteKeptLocally;
    }
    QCoro::Task<QString> openFavorite(SyncItemID favID) override
    {
        co_await yieldOnce();
        openedFavorites.append(favID);
        if (favoriteError)
            std::rethrow_exception(favoriteError);
        co_return openedFavoritePath;
    }
    QCoro::Task<void> deleteFavorite(SyncItemID favID) override
    {
        co_await yieldOnce();
        deletedFavorites.append(favID);
        if (favoriteError)
            std::rethrow_exception(favoriteError);
        m_store.deleteFavorite(favID);
    }
    // Only logs the fetch. It does not fill momentFiles, so cachedMomentImageURL() finds a file
    // only once the test has added it there.
    QCoro::Task<void> momentImage(BlobID blobID) override
    {
        co_await yieldOnce();
        fetchedMomentMedia.append(blobID);
        if (momentImageError)
            std::rethrow_exception(momentImageError);
    }
    std::optional<QString> cachedMomentImageURL(const MomentAttachmentRecord& record) const override
    {
        if (!momentFiles.contains(record.blobID))
            return std::nullopt;
        return momentFiles.value(record.blobID);
    }

    QCoro::Task<void> sendVoice(std::optional<UserID> peer, std::optional<ConversationID> group, QString path,
                                qint64 durationMs, QByteArray waveform) override
    {
        co_await yieldOnce();
        sentVoices.push_back({peer, group, path, durationMs, waveform});
        if (voiceError)
            std::rethrow_exception(voiceError);
    }
    struct SentVoice {
        std::optional<UserID> peer;
        std::optional<ConversationID> group;
        QString path;
        qint64 durationMs = 0;
        QByteArray waveform;
    };
    std::vector<SentVoice> sentVoices;
    std::exception_ptr voiceError;

    struct SavedFavorite {
        FavoriteRecord record;
        std::optional<MessagePayload::Attachment> attachment;
    };
    std::vector<SavedFavorite> savedFavorites;
    bool favoriteKeptLocally = false;
    std::exception_ptr favoriteError, momentImageError;
    QString openedFavoritePath;
    QList<SyncItemID> openedFavorites, deletedFavorites;
    QList<BlobID> fetchedMomentMedia;
    QHash<BlobID, QString> momentFiles; // the vault copies the engine has

    DeviceLinkEngine& deviceLink() override { return link; }
    // Held by value like momentsSession, so the references returned by deviceLink() and moments()
    // are valid only while the engine lives.
    FakeDeviceLinkEngine link;

    struct SavedText {
        ConversationID conversationID;
        QString text;
        std::optional<MessagePayload::Quote> quote;
        std::optional<QStringList> mentions;
    };
    struct Downloads {
        bool files = false;
        qint64 maximumBytes = 0;
        bool viewed = false;
        bool operator==(const Downloads&) const = default;
    };

    std::optional<LocalIdentity> identity;
    // What the next restore() will find. Setting this while `identity` is empty sets up an account
    // that is restored at start; registerAccount() fills both and logout() clears both.
    std::optional<LocalIdentity> storedIdentity;
    bool previousAccountData = false;
    // Null means success. A slot stays set after it is thrown, so later calls fail too until the
    // test clears it, unlike the queues below, which are used up one entry per call.
    std::exception_ptr restoreError, registerError, logoutError, lookUpError, saveError, deliverError, recallError,
        flagError, openError, recordFriendError;
    std::deque<std::exception_ptr> loginOutcomes, connectOutcomes;
    // While set, the server has not confirmed what was written; wakeAll() confirms it.
    std::shared_ptr<Wakeup> acceptanceHold;
    int acceptanceWaits = 0;
    int restoreCalls = 0, loginCalls = 0, connectCalls = 0, reconnectCalls = 0, shutdownCalls = 0, eraseCalls = 0;
    QStringList registered;
    std::vector<LogoutOptions> logoutOptions;
    // Empty until setAutomaticDownloads() is first called, then holds only the latest values;
    // sendsOriginalImages works likewise.
    std::optional<Downloads> downloads;
    std::optional<bool> sendsOriginalImages;
    std::vector<SavedText> savedTexts;
    // These are attempts, not successes: the IDs are appended before deliverError or recallError
    // is checked.
    QList<MessageID> delivered, recalled;
    QList<BlobID> opened, viewed;
    // The fake writes sentFiles, including paths whose send then failed. The test fills
    // failingPaths, which is matched on the exact string.
    QStringList sentFiles, failingPaths;
    QList<QStringList> batches;
    QHash<ConversationID, GroupView> groupViews;
    QHash<UserID, QString> directoryNames; // the directory's users; others are unknown
    QList<UserID> directoryLookups;
    QList<UserID> recordedFriends, stoppedFriendRecordings;
    // While set, recording a friend waits for wakeAll() or its stop.
    std::shared_ptr<Wakeup> recordFriendHold;
    // Recordings that reached the hold: a wake before then would be lost.
    int heldFriendRecordings = 0;
    std::function<void(const ConversationID&)> onGroupSync, onGroupView;
    std::exception_ptr groupViewError, groupError;
    ConversationID createdGroup = ConversationID::random();
    // Syncs, creations and member changes share this one list, so a test can check their order
    // relative to each other.
    QStringList groupOperations;
    int groupViewCalls = 0;
    struct TypingNotice {
        UserID peer;
        bool active = false;
        qint64 at = 0;
    };
    std::vector<TypingNotice> typingSent;
    // Stamps each TypingNotice; while unset, `at` is 0.
    std::function<qint64()> clockMillis;
    std::exception_ptr typingError;
    // Holds pin and mute changes until woken; the engine may be gone by then.
    std::shared_ptr<Wakeup> flagGate;
    QList<QByteArray> avatars;
    QStringList covers;
    QHash<UserID, QString> coverFiles;
    std::exception_ptr profileError, settingsError;
    AccountSettings storedSettings;
    std::vector<AccountSettings> settingsUpdates;
    std::shared_ptr<CallSignalChannel> callChannel; // none: a call would have no signalling

private:
    // False when the engine was destroyed while the change waited.
    QCoro::Task<bool> waitForFlagTurn()
    {
        // Both locals are copied before the first suspension, because `this` may dangle
        // afterwards. The weak_ptr does not keep the engine's marker alive, while the shared_ptr
        // does keep the gate alive until the wait ends.
        const std::weak_ptr<int> alive = m_alive;
        const std::shared_ptr<Wakeup> gate = flagGate;
        if (gate)
            co_await gate->wait();
        else
            co_await yieldOnce();
        co_return !alive.expired();
    }
    // Appends the short group ID to `what`, so adding two members logs "add 2 " followed by the
    // ID. The entry is written even when groupError then makes the operation fail.
    QCoro::Task<void> groupOperation(QString what, ConversationID conversationID)
    {
        co_await yieldOnce();
        groupOperations.append(what + QLatin1Char(' ') + conversationID.shortHex());
        if (groupError)
            std::rethrow_exception(groupError);
    }
    // A zero-length timer resumes through the Qt event loop, so the caller needs one running.
    // Being static, it touches no engine state when it resumes.
    static QCoro::Task<void> yieldOnce() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

    // Shared by sendFile() and sendImage(), which drop the recipient. A success reports progress
    // once, as (1, 1), and an empty callback is skipped.
    QCoro::Task<void> sendOne(QString path, MessagePayload::Kind, Progress progress)
    {
        co_await yieldOnce();
        sentFiles.append(path);
        if (failingPaths.contains(path))
            throw std::runtime_error("send failed");
        if (progress)
            progress(1, 1);
    }

    ChatStore& m_store;
    // The engine is the only owner, so weak copies expire when it is destroyed. Handing out a
    // lasting shared copy would break the check in waitForFlagTurn().
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Created once and never replaced: after logout() or shutdown(), events() still returns this
    // same stream, already finished.
    std::shared_ptr<SessionEventStream> m_events = std::make_shared<SessionEventStream>();
};

} // namespace tessarin::test
