// Account-sync rounds, pushes with conflict merges, application of pulled items and the
// recording of the user's own changes.
#include "TessarinKit/Sync/AccountSyncService.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Crypto/AccountSync.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Sync/FavoriteSyncService.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>
#include <QSet>

#include <typeinfo>
#include <utility>
#include <vector>

namespace tessarin {

namespace {
// A pulled item that opened and decoded.
struct PulledSyncItem {
    Proto::SyncDomain domain;
    SyncItemID itemID;
    // Kept for the revision and update time that are stored beside the plaintext.
    SyncItemDTO remote;
    SyncPayload payload;
    // The bytes the payload was decoded from; the store gets these rather than a re-encoded
    // payload.
    QByteArray plaintext;
};

// Accepts 1 to 5. A 0 or 6 from the server or from a stored row gives nothing, so callers skip the
// item instead of casting an unknown number to the enum.
std::optional<Proto::SyncDomain> domainOf(qint64 number)
{
    if (number < 1 || number > 5)
        return std::nullopt;
    return static_cast<Proto::SyncDomain>(number);
}

// A malformed ID becomes nothing, so it costs one item and not the whole round.
std::optional<SyncItemID> itemIDOf(const QString& hex)
{
    try {
        return SyncItemID::fromHex(hex);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Takes an optional so that the result of openItem() or a stored payload can be passed on
// directly. Missing and undecodable input both give nothing; exceptions other than
// SyncPayloadError still reach the caller.
std::optional<SyncPayload> decoded(const std::optional<QByteArray>& json)
{
    if (!json)
        return std::nullopt;
    try {
        return SyncPayload::fromJson(*json);
    } catch (const SyncPayloadError&) {
        return std::nullopt;
    }
}

// The plaintext of a server item, or nothing when it does not open for these coordinates.
std::optional<QByteArray> openItem(const QByteArray& key, Proto::SyncDomain domain, const SyncItemID& itemID,
                                   const SyncItemDTO& item)
{
    const std::optional<QByteArray> sealed = base64::decodeStrict(item.ct);
    // A negative revision has to be refused before the cast below, where -1 would turn into
    // 18446744073709551615.
    if (!sealed || item.rev < 0)
        return std::nullopt;
    try {
        // These are the same coordinates pushSyncItem() hands to seal(): key, domain, item ID and
        // revision. A change to one side has to be made on the other as well.
        return AccountSync::open(*sealed, key, domain, itemID, static_cast<std::uint64_t>(item.rev));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Decides which side wins a merge. A missing time counts as 0 and a tie goes to the local side:
// 5000 against 5000 is true, and so is missing against missing, while missing against 1 is false.
bool prefersLocal(const SyncPayload& local, const SyncPayload& remote)
{
    return local.changedAt.value_or(0) >= remote.changedAt.value_or(0);
}
} // namespace

AccountSyncService::AccountSyncService(ChatSession& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

// ---- Rounds -----------------------------------------------------------------------------

void AccountSyncService::scheduleAccountSync()
{
    // One round runs at a time. Requests during a round only set the flag, so three calls in that
    // time lead to a single follow-up round.
    if (m_session.m_accountSyncTask) {
        m_session.m_accountSyncPending = true;
        return;
    }
    startRound();
}

void AccountSyncService::startRound()
{
    std::stop_source stop;
    // Stored before the round is started, because a QCoro task begins running at the call. A round
    // that finished without suspending would otherwise clear the slot first and then have it
    // filled again, and later requests would wait for a round that is already over.
    m_session.m_accountSyncTask = stop;
    runRoundTask(stop.get_token());
}

QCoro::Task<void> AccountSyncService::runRoundTask(std::stop_token stop)
{
    QPointer<AccountSyncService> self(this);
    ChatSession::BackgroundScope background(&m_session);
    std::exception_ptr failure;
    QCoro::Task<qint64> round = runAccountSyncRound();
    try {
        co_await std::move(round);
    } catch (...) {
        // Held until self has been checked, since logging the failure calls a member of a service
        // that may have gone while the round was suspended.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        logSyncFailure(failure, QStringLiteral("round"));
    // A stopped round neither clears the task slot nor starts the follow-up round.
    if (stop.stop_requested())
        co_return;
    m_session.m_accountSyncTask.reset();
    // The slot is already empty here, so scheduleAccountSync() starts a round instead of setting
    // the flag again. The flag is cleared first, so that only requests made during the new round
    // lead to another.
    if (m_session.m_accountSyncPending) {
        m_session.m_accountSyncPending = false;
        scheduleAccountSync();
    }
}

void AccountSyncService::startAccountSyncHeartbeat()
{
    // Ends the earlier heartbeat, so that calling this twice does not leave two loops starting
    // rounds.
    if (m_session.m_accountSyncHeartbeat)
        m_session.m_accountSyncHeartbeat->request_stop();
    std::stop_source stop;
    m_session.m_accountSyncHeartbeat = stop;
    runHeartbeat(stop.get_token());
}

QCoro::Task<void> AccountSyncService::runHeartbeat(std::stop_token stop)
{
    // Not counted as background work: it sleeps until it is stopped. It touches the session only
    // after checking that the service (a child of the session) still exists.
    QPointer<AccountSyncService> self(this);
    // An own reference keeps the clock alive through the sleep even when the service is destroyed
    // meanwhile.
    const std::shared_ptr<SessionClock> clock = m_session.m_clock;
    while (!stop.stop_requested()) {
        // The sleep comes first, so the first heartbeat round starts one full interval after the
        // start. The returned flag is not needed, as the token is tested right after.
        co_await clock->sleep(std::chrono::seconds(heartbeatSeconds), stop);
        if (!self || stop.stop_requested())
            co_return;
        // A beat that falls into a running round is not lost: it asks for a follow-up round
        // through the same flag as scheduleAccountSync().
        if (!m_session.m_accountSyncTask)
            startRound();
        else
            m_session.m_accountSyncPending = true;
    }
}

QCoro::Task<qint64> AccountSyncService::runAccountSyncRound()
{
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    // Copied once, so the whole round opens items with the same key, whatever happens to the
    // identity while it is suspended.
    const QByteArray key = m_session.m_identity->adk.bytes();
    ChatStore& store = m_session.m_store;

    // Local changes are pushed before the pull, at most maxPushesPerRound of them. Whatever is
    // still dirty afterwards is caught by the check against pulled items below.
    for (const SyncItemState& item : store.dirtySyncItems(maxPushesPerRound)) {
        // The push starts here, but what it throws is held in the task and only comes out at the
        // co_await. That is why this line can stand outside the try. One failed push does not keep
        // the others or the pull from running.
        QCoro::Task<void> pushing = pushSyncItem(item, 0);
        try {
            co_await std::move(pushing);
        } catch (...) {
            logSyncFailure(std::current_exception(), QStringLiteral("pending-push"));
        }
    }

    const qint64 since = store.syncCursor();
    const SyncPageDTO page = co_await m_session.m_api.syncItems(since, 0);
    qint64 applied = 0;
    qint64 decodeFailures = 0;
    std::vector<PulledSyncItem> pulled;
    for (const SyncItemDTO& item : page.items) {
        const std::optional<Proto::SyncDomain> domain = domainOf(item.domain);
        const std::optional<SyncItemID> itemID = itemIDOf(item.itemId);
        // Items with an unknown domain, a malformed ID or invalid Base64 are passed over without
        // counting as decode failures.
        if (!domain || !itemID || !base64::decodeStrict(item.ct))
            continue;
        std::optional<QByteArray> plaintext = openItem(key, *domain, *itemID, item);
        std::optional<SyncPayload> payload = decoded(plaintext);
        if (!payload) {
            // Counts items that are well formed on the outside but have a negative revision, do
            // not open, or do not decode.
            ++decodeFailures;
            continue;
        }
        pulled.push_back({*domain, *itemID, item, std::move(*payload), std::move(*plaintext)});
    }
    // In runs of items without a local change waiting (none twice in a run): the run's items are
    // stored in one transaction, applied in turn, and marked applied in one transaction.
    for (std::size_t next = 0; next < pulled.size();) {
        std::vector<const PulledSyncItem*> run;
        QSet<std::pair<qint64, SyncItemID>> inRun;
        std::optional<SyncItemState> pending;
        // For pulled items A, B, A the first run is A, B and the second A alone, so the later
        // version of A is handled after the earlier one has been stored and applied. The state of
        // an item is also looked up only when its run is built, after the runs before it are done.
        for (; next < pulled.size() && !inRun.contains({qint64(pulled[next].domain), pulled[next].itemID}); ++next) {
            const PulledSyncItem& item = pulled[next];
            const std::optional<SyncItemState> local = store.syncItemState(item.domain, item.itemID);
            // A dirty row at the same revision is not ours: our accepted push would have cleaned it.
            if (local && local->dirty && local->payload && local->rev <= item.remote.rev) {
                pending = local;
                // next is not advanced, so the item with the local change stays in place. With A,
                // B and a dirty C, this pass handles A and B; the next pass meets C first, has an
                // empty run, and merges it.
                break;
            }
            run.push_back(&item);
            inRun.insert({qint64(item.domain), item.itemID});
        }
        if (run.empty() && pending) {
            // A local change not pushed yet is merged with the pulled one, never dropped.
            const PulledSyncItem& item = pulled[next++];
            co_await reconcilePending(key, *pending, item.remote, item.payload, item.plaintext);
            ++applied;
            continue;
        }
        // Stored as deferred until applied: a process ended in between applies them at its next round.
        std::vector<SyncItemState> rows;
        for (const PulledSyncItem* item : run)
            rows.push_back({static_cast<qint64>(item->domain), item->itemID, item->remote.rev, false, item->plaintext,
                            item->remote.updatedAt, true});
        // The answer has one entry per row in the same order, so stored[index] belongs to
        // run[index]. An item the store did not take is not applied either.
        const std::vector<bool> stored = store.applyRemoteSyncItems(rows);
        std::vector<std::pair<Proto::SyncDomain, SyncItemID>> done;
        for (std::size_t index = 0; index < run.size(); ++index) {
            if (!stored[index])
                continue;
            const PulledSyncItem& item = *run[index];
            // An item that cannot be applied yet, such as one for an unknown conversation, is left
            // out of done. Its row stays deferred for replayDeferredSyncItems(), though it still
            // counts as applied in the log line.
            if (co_await applySyncPayload(item.payload, item.domain, item.itemID))
                done.emplace_back(item.domain, item.itemID);
            ++applied;
        }
        try {
            store.setSyncItemsDeferred(false, done);
        } catch (const std::exception&) {
            // The items still count as applied; the replay applies them again.
        }
    }
    qCInfo(log::accountSync).noquote() << QStringLiteral("pull received=%1 applied=%2 decodeFailures=%3 since=%4 next=%5")
                                              .arg(page.items.size())
                                              .arg(applied)
                                              .arg(decodeFailures)
                                              .arg(since)
                                              .arg(page.next);
    // Moved only once the page has been worked through. An exception on the way here leaves the
    // cursor where it was, and the next round asks from the same position again.
    store.advanceSyncCursor(page.next);
    co_await m_session.repairDirectConversationPeers();
    // Runs after the pulled items and the conversation repair, so that rows whose contact or
    // conversation exists by now can be applied in the same round.
    co_await replayDeferredSyncItems();
    co_await m_session.favorites().deletePendingFavoriteBlobs();
    co_return applied;
}

// Merges a pulled item with an unpushed local change, applies the result and stages it again.
// Nothing is sent from here: the staged change is left for a later push. The arguments are taken
// by value, because a coroutine may outlive the caller's objects.
QCoro::Task<bool> AccountSyncService::reconcilePending(QByteArray key, SyncItemState local, SyncItemDTO remote,
                                                       SyncPayload remotePayload, QByteArray plaintext)
{
    Q_UNUSED(key);
    ChatStore& store = m_session.m_store;
    const Proto::SyncDomain domain = static_cast<Proto::SyncDomain>(local.domain);
    const std::optional<SyncPayload> localPayload = decoded(local.payload);
    if (!localPayload) {
        // An unreadable local change cannot be merged; the server's version replaces it.
        store.applyRemoteSyncItem(domain, local.itemID, remote.rev, plaintext, remote.updatedAt);
        co_return co_await applySyncPayload(remotePayload, domain, local.itemID);
    }
    // The later change wins where the two sides disagree, with ties going to this device.
    const SyncPayload merged = SyncPayload::merge(*localPayload, remotePayload, prefersLocal(*localPayload, remotePayload));
    const bool done = co_await applySyncPayload(merged, domain, local.itemID);
    // The server's version goes in first and the merged change is staged on top. In the other
    // order the pulled plaintext would be written after the merged one.
    store.applyRemoteSyncItem(domain, local.itemID, remote.rev, plaintext, remote.updatedAt);
    store.stageSyncChange(domain, local.itemID, merged.toJson(), m_session.now());
    // Comes after staging, so that the mark is put on the merged row. The replay then applies that
    // row once its target exists.
    if (!done)
        store.setSyncItemDeferred(true, domain, local.itemID);
    co_return done;
}

// ---- Applying ---------------------------------------------------------------------------

QCoro::Task<bool> AccountSyncService::applySyncPayload(SyncPayload payload, Proto::SyncDomain domain, SyncItemID itemID)
{
    // Returns false only when the contact or conversation is not in the store, which tells the
    // caller to keep the item deferred. Everything else returns true, even when single fields
    // failed. There is no await in here, so the work is done by the time the call returns.
    ChatStore& store = m_session.m_store;
    // Each field is applied on its own: one that fails leaves the others to be applied.
    auto attempt = [](auto&& work) {
        try {
            work();
        } catch (const std::exception&) {
        }
    };
    switch (domain) {
    case Proto::SyncDomain::conversation: {
        const ConversationID id = ConversationID::fromBytes(itemID.toByteArray());
        std::optional<ConversationRecord> conversation;
        // A failed read leaves the optional empty and is treated like an unknown conversation, so
        // the item is tried again later.
        attempt([&] { conversation = store.fetchConversation(id); });
        if (!conversation)
            co_return false;
        if (payload.pinned)
            attempt([&] { store.setConversationPinned(id, *payload.pinned); });
        if (payload.muted)
            attempt([&] { store.setConversationMuted(id, *payload.muted); });
        if (payload.draft)
            attempt([&] { store.setConversationDraft(id, *payload.draft); });
        // Watermarks below 1 are ignored, so a payload with 0 does not touch the read position.
        if (payload.readWatermark && *payload.readWatermark >= 1)
            attempt([&] { store.markConversationRead(id, *payload.readWatermark); });
        co_return true;
    }
    case Proto::SyncDomain::contact: {
        const UserID id = UserID::fromBytes(itemID.toByteArray());
        std::optional<ContactRecord> contact;
        attempt([&] { contact = store.fetchContact(id); });
        if (!contact)
            co_return false;
        if (payload.note) {
            // An empty string means the note was removed, which is how setContactNote() sends it.
            // It is turned back into no note for the store, whereas a payload without the field
            // leaves the note alone.
            const std::optional<QString> note = payload.note->isEmpty() ? std::nullopt : payload.note;
            attempt([&] { store.setContactNote(id, note); });
        }
        if (payload.starred)
            attempt([&] { store.setContactStarred(*payload.starred, id); });
        if (payload.tags) {
            // Tags without a note leave the contact's note as it is.
            std::optional<QString> note = payload.note;
            // The note is read again from the store, with the contact fetched above as the
            // fallback, because the call below writes note and tags together.
            if (!note)
                attempt([&] { note = store.fetchContact(id).value_or(*contact).note; });
            attempt([&] { store.updateContactNoteAndTags(id, note, *payload.tags); });
        }
        co_return true;
    }
    case Proto::SyncDomain::favorite:
        // A deletion wins over a snapshot in the same payload. The favourite writes are not
        // wrapped in attempt, so a store exception leaves this method and the caller has to deal
        // with it.
        if (payload.deleted.value_or(false)) {
            store.deleteFavorite(itemID);
            co_return true;
        }
        if (payload.favorite) {
            if (std::optional<FavoriteRecord> record = payload.favorite->record(itemID))
                store.upsertFavorite(*record);
        }
        co_return true;
    case Proto::SyncDomain::deviceName:
        if (payload.deviceName) {
            const DeviceID id = DeviceID::fromBytes(itemID.toByteArray());
            // The time of the change goes along with the name, with 0 for a payload that has none.
            attempt([&] { store.setDeviceName(*payload.deviceName, id, payload.changedAt.value_or(0)); });
        }
        co_return true;
    // Nothing to copy: accountSettings() reads the settings straight from the stored sync item.
    case Proto::SyncDomain::settings:
        co_return true;
    }
    co_return true;
}

// Gives items that could not be applied earlier another try, at most maxDeferredPerReplay per
// call. A row loses its mark only after applySyncPayload() returned true, so a row whose
// conversation is still unknown comes up again at a later replay.
QCoro::Task<void> AccountSyncService::replayDeferredSyncItems()
{
    std::vector<SyncItemState> rows;
    try {
        rows = m_session.m_store.deferredSyncItems(maxDeferredPerReplay);
    } catch (const std::exception&) {
        co_return;
    }
    for (const SyncItemState& row : rows) {
        const std::optional<Proto::SyncDomain> domain = domainOf(row.domain);
        const std::optional<SyncPayload> payload = decoded(row.payload);
        if (!domain || !payload)
            continue;
        bool done = false;
        QCoro::Task<bool> applying = applySyncPayload(*payload, *domain, row.itemID);
        try {
            done = co_await std::move(applying);
        } catch (...) {
            // The row keeps its deferred mark and the remaining rows still get their turn.
            continue;
        }
        if (!done)
            continue;
        // If clearing the mark fails, the row is simply applied once more by a later replay.
        try {
            m_session.m_store.setSyncItemDeferred(false, *domain, row.itemID);
        } catch (const std::exception&) {
        }
    }
}

// ---- Pushing ----------------------------------------------------------------------------

QCoro::Task<void> AccountSyncService::pushSyncItem(SyncItemState item)
{
    co_await pushSyncItem(std::move(item), 0);
}

// Seals the item for the revision it builds on and offers it to the server. On a conflict it calls
// resolveSyncConflict(), which merges and comes back here with merges raised by one. The item is
// taken by value, so it stays valid across the request.
QCoro::Task<void> AccountSyncService::pushSyncItem(SyncItemState item, int merges, std::stop_token stop)
{
    const std::optional<Proto::SyncDomain> domain = domainOf(item.domain);
    if (!domain || !item.payload || item.rev < 0)
        co_return;
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    const QByteArray key = m_session.m_identity->adk.bytes();
    const QByteArray sealed =
        AccountSync::seal(*item.payload, key, *domain, item.itemID, static_cast<std::uint64_t>(item.rev));
    QPointer<AccountSyncService> self(this);
    const SyncPutOutcome outcome = co_await m_session.m_api.putSyncItem(*domain, item.itemID, item.rev, sealed, stop);
    // The session ended meanwhile: the item stays pending in its store for the next round.
    if (!self)
        co_return;
    if (outcome.kind == SyncPutOutcome::Kind::accepted) {
        qCInfo(log::accountSync).noquote()
            << QStringLiteral("push accepted domain=%1 rev=%2").arg(item.domain).arg(outcome.item.rev);
        // Records the revision and time the server assigned, not the ones that were sent, so that
        // the next change builds on the accepted version.
        m_session.m_store.markSyncItemPushed(*domain, item.itemID, outcome.item.rev, outcome.item.updatedAt);
        co_return;
    }
    qCInfo(log::accountSync).noquote() << QStringLiteral("push conflict domain=%1 localRev=%2 remoteRev=%3")
                                              .arg(item.domain)
                                              .arg(item.rev)
                                              .arg(outcome.item.rev);
    co_await resolveSyncConflict(key, item, outcome.item, merges, stop);
}

QCoro::Task<void> AccountSyncService::resolveSyncConflict(QByteArray key, SyncItemState local, SyncItemDTO remote,
                                                          int merges, std::stop_token stop)
{
    const Proto::SyncDomain domain = static_cast<Proto::SyncDomain>(local.domain);
    // Opened with the revision of the server's item and not the local one, since the revision is
    // one of the values it was sealed with.
    const std::optional<QByteArray> plaintext = openItem(key, domain, local.itemID, remote);
    const std::optional<SyncPayload> remotePayload = decoded(plaintext);
    const std::optional<SyncPayload> localPayload = decoded(local.payload);
    // Without both sides there is nothing to merge. Leaving before any store call keeps the local
    // row as it was.
    if (!remotePayload || !localPayload) {
        qCCritical(log::accountSync).noquote() << QStringLiteral("conflict decode failed domain=%1").arg(local.domain);
        co_return;
    }
    const SyncPayload merged = SyncPayload::merge(*localPayload, *remotePayload, prefersLocal(*localPayload, *remotePayload));
    co_await applySyncPayload(merged, domain, local.itemID);
    ChatStore& store = m_session.m_store;
    // The server's revision is recorded before the merged payload is staged, as in
    // reconcilePending(). The state that staging returns is what gets pushed next.
    store.applyRemoteSyncItem(domain, local.itemID, remote.rev, plaintext, remote.updatedAt);
    const SyncItemState staged = store.stageSyncChange(domain, local.itemID, merged.toJson(), m_session.now());
    // Another device writing the same item without pause could keep this going: after a few
    // merges the item waits for the next round.
    if (merges + 1 >= maxConflictMerges || stop.stop_requested())
        co_return;
    // The count travels with the push and bounds the recursion. If the limit were 3, pushes with
    // merges 0, 1 and 2 would be made, and a conflict on the last would return without another
    // push.
    QCoro::Task<void> pushing = pushSyncItem(staged, merges + 1, stop);
    try {
        co_await std::move(pushing);
    } catch (...) {
        // The merged item stays pending for the next round.
    }
}

QCoro::Task<void> AccountSyncService::sendSyncBump()
{
    if (!m_session.m_identity)
        co_return;
    const UserID me = m_session.m_identity->userID;
    // The session and user are parameters and not captures: parameters are copied into the
    // coroutine's frame, while captures would go away with the temporary lambda as soon as the
    // task was suspended.
    QCoro::Task<void> sending = [](QPointer<ChatSession> session, UserID me) -> QCoro::Task<void> {
        const DirectoryDTO directory = co_await session->m_api.directory(me);
        // The request may outlast the session, and the guarded pointer is empty then.
        if (!session)
            co_return;
        const VerifiedPeer own = co_await session->verifiedPeer(me, directory);
        if (own.devices.isEmpty())
            co_return;
        MessagePayload payload;
        payload.t = MessagePayload::Kind::syncBump;
        ChatSession::SendOptions options = ChatSession::directSendOptions(me, own.dirHead, false);
        options.messageClass = Proto::MessageClass::ephemeral;
        // Addressed to the user's own verified devices, in the direct conversation the user has
        // with themselves.
        co_await session->send(payload, Conversation::directID(me, me), own.devices, options);
    }(&m_session, me);
    try {
        co_await std::move(sending);
    } catch (...) {
        // A bump is a hint; the other devices sync on their next round anyway.
    }
}

// Rethrows the stored exception to find its type. SessionError derives from std::exception, so its
// handler has to stand before the general one. The log gets the phase with a type, code or HTTP
// status, but not the exception's message.
void AccountSyncService::logSyncFailure(std::exception_ptr error, const QString& phase) const
{
    try {
        std::rethrow_exception(error);
    } catch (const APIClient::APIError& failure) {
        if (failure.kind() == APIClient::APIError::Kind::http) {
            qCCritical(log::accountSync).noquote() << QStringLiteral("phase=%1 http=%2").arg(phase).arg(failure.status());
            return;
        }
        qCCritical(log::accountSync).noquote()
            << QStringLiteral("phase=%1 type=APIError code=%2").arg(phase).arg(int(failure.kind()));
    } catch (const SessionError& failure) {
        qCCritical(log::accountSync).noquote()
            << QStringLiteral("phase=%1 type=SessionError code=%2").arg(phase).arg(int(failure.kind()));
    } catch (const std::exception& failure) {
        qCCritical(log::accountSync).noquote()
            << QStringLiteral("phase=%1 type=%2 code=0").arg(phase, QString::fromLatin1(typeid(failure).name()));
    } catch (...) {
        qCCritical(log::accountSync).noquote() << QStringLiteral("phase=%1 type=unknown code=0").arg(phase);
    }
}

// ---- Recording local changes ------------------------------------------------------------

QCoro::Task<void> AccountSyncService::queueSyncItem(Proto::SyncDomain domain, SyncItemID itemID, SyncPayload payload,
                                                    std::stop_token stop)
{
    // The shared path of the setters below: stamp the payload, stage it, push it, then tell the
    // other devices. Staging comes before the network, so a change made offline is kept in the
    // store.
    ChatStore& store = m_session.m_store;
    payload.changedAt = m_session.now();
    // A conversation item carries both flags: a device that missed the earlier revision (the
    // server keeps only the latest) would otherwise lose the flag changed first. Drafts and read
    // positions another device sent are not carried on.
    if (domain == Proto::SyncDomain::conversation) {
        const std::optional<SyncItemState> stored = store.syncItemState(domain, itemID);
        if (const std::optional<SyncPayload> earlier = stored ? decoded(stored->payload) : std::nullopt) {
            // The new payload is the preferred side. If the stored item says muted and the new one
            // only sets pinned, the item sent carries both.
            payload = SyncPayload::merge(payload, *earlier, true);
            // These are dropped after the merge, which could have brought them in from the stored
            // item. A draft or watermark in the new payload is dropped too once an earlier item
            // exists.
            payload.draft.reset();
            payload.readWatermark.reset();
            payload.deleted.reset();
            // Stamped again, because the merge may have changed the time set above.
            payload.changedAt = m_session.now();
        }
    }
    const SyncItemState staged = store.stageSyncChange(domain, itemID, payload.toJson(), m_session.now());
    QPointer<AccountSyncService> self(this);
    QCoro::Task<void> pushing = pushSyncItem(staged, 0, stop);
    try {
        co_await std::move(pushing);
    } catch (...) {
        // Logged and not passed on: the change is already staged, so the caller's action stands
        // and the push can be repeated by a round. After a stop or the end of the service nothing
        // is logged.
        if (self && !stop.stop_requested())
            logSyncFailure(std::current_exception(), QStringLiteral("push"));
    }
    if (!self || stop.stop_requested())
        co_return;
    co_await sendSyncBump();
}

QCoro::Task<void> AccountSyncService::setContactNote(UserID userID, std::optional<QString> note)
{
    // The store is written before the item is queued, so the new note is visible here without
    // waiting for the server. The other setters keep the same order.
    m_session.m_store.setContactNote(userID, note);
    SyncPayload payload;
    // A removed note is sent as an empty string, because a field left out would tell the other
    // devices to keep theirs.
    payload.note = note.value_or(QString());
    co_await queueSyncItem(Proto::SyncDomain::contact, SyncItemID::fromBytes(userID.toByteArray()), payload);
}

QCoro::Task<void> AccountSyncService::setContactPreferences(UserID userID, std::optional<QString> note, QStringList tags)
{
    m_session.m_store.updateContactNoteAndTags(userID, note, tags);
    SyncPayload payload;
    // Note and tags are sent together, since applySyncPayload() would otherwise fill in the
    // receiving device's own note.
    payload.note = note.value_or(QString());
    payload.tags = tags;
    co_await queueSyncItem(Proto::SyncDomain::contact, SyncItemID::fromBytes(userID.toByteArray()), payload);
}

QCoro::Task<void> AccountSyncService::setContactStarred(UserID userID, bool starred)
{
    m_session.m_store.setContactStarred(starred, userID);
    SyncPayload payload;
    payload.starred = starred;
    co_await queueSyncItem(Proto::SyncDomain::contact, SyncItemID::fromBytes(userID.toByteArray()), payload);
}

QCoro::Task<void> AccountSyncService::recordFriend(UserID userID, std::stop_token stop)
{
    // The user's own account is not recorded as a contact.
    if (m_session.m_identity && m_session.m_identity->userID == userID)
        co_return;
    const SyncItemID itemID = SyncItemID::fromBytes(userID.toByteArray());
    // A known item already names the user; writing over it could only take a note or star away.
    if (m_session.m_store.syncItemState(Proto::SyncDomain::contact, itemID))
        co_return;
    // Empty on purpose: the item ID alone names the user, and queueSyncItem() adds the time of the
    // change.
    SyncPayload nothingYet;
    co_await queueSyncItem(Proto::SyncDomain::contact, itemID, std::move(nothingYet), stop);
}

QCoro::Task<void> AccountSyncService::setConversationPinned(ConversationID conversationID, bool pinned)
{
    m_session.m_store.setConversationPinned(conversationID, pinned);
    SyncPayload payload;
    payload.pinned = pinned;
    co_await queueSyncItem(Proto::SyncDomain::conversation, SyncItemID::fromBytes(conversationID.toByteArray()), payload);
}

QCoro::Task<void> AccountSyncService::setConversationMuted(ConversationID conversationID, bool muted)
{
    m_session.m_store.setConversationMuted(conversationID, muted);
    SyncPayload payload;
    payload.muted = muted;
    co_await queueSyncItem(Proto::SyncDomain::conversation, SyncItemID::fromBytes(conversationID.toByteArray()), payload);
}

QCoro::Task<void> AccountSyncService::updateFavoriteTags(SyncItemID favID, QStringList tags)
{
    m_session.m_store.setFavoriteTags(favID, tags);
    // Read back after the tags are written, because the item carries a whole snapshot and not just
    // the tags. A favourite that does not exist has nothing to send.
    const std::optional<FavoriteRecord> favorite = m_session.m_store.fetchFavorite(favID);
    if (!favorite)
        co_return;
    SyncPayload payload;
    payload.favorite = FavoriteSnapshot::fromRecord(*favorite);
    co_await queueSyncItem(Proto::SyncDomain::favorite, favID, payload);
}

QCoro::Task<void> AccountSyncService::setOwnDeviceName(QString name)
{
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    const DeviceID device = m_session.m_identity->deviceID;
    // What goes out is the name the store returns, not the argument, so the other devices see the
    // name kept here. If it returns none, an empty name is sent.
    const std::optional<QString> kept = m_session.m_store.setDeviceName(name, device, m_session.now());
    SyncPayload payload;
    payload.deviceName = kept.value_or(QString());
    co_await queueSyncItem(Proto::SyncDomain::deviceName, SyncItemID::fromBytes(device.toByteArray()), payload);
}

QCoro::Task<void> AccountSyncService::ensureOwnDeviceName(QString defaultName)
{
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    // A name already stored is left alone, so the default cannot replace one the user chose.
    if (m_session.m_store.deviceName(m_session.m_identity->deviceID))
        co_return;
    co_await setOwnDeviceName(defaultName);
}

// ---- Settings ---------------------------------------------------------------------------

AccountSettings AccountSyncService::accountSettings() const
{
    std::optional<SyncItemState> row;
    // A failed read, a missing row and a payload without settings all give default settings, so
    // callers need no error path.
    try {
        row = m_session.m_store.syncItemState(Proto::SyncDomain::settings, accountItemID());
    } catch (const std::exception&) {
        return {};
    }
    const std::optional<SyncPayload> payload = row ? decoded(row->payload) : std::nullopt;
    return payload && payload->settings ? *payload->settings : AccountSettings{};
}

QCoro::Task<void> AccountSyncService::updateAccountSettings(AccountSettings patch)
{
    SyncPayload payload;
    // Combined with the stored settings here, because queueSyncItem() merges the earlier payload
    // for conversation items only. Queued on its own, the patch would become the whole settings
    // item.
    payload.settings = patch.merged(accountSettings());
    co_await queueSyncItem(Proto::SyncDomain::settings, accountItemID(), payload);
}

} // namespace tessarin
