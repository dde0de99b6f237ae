#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinKit/API/SyncRecords.h"
#include "TessarinKit/Sync/SyncPayload.h"
#include "TessarinStorage/ChatStore/Records/SyncItemState.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <exception>
#include <optional>
#include <stop_token>

namespace tessarin {

class ChatSession;

// Keeps the user's own devices in agreement through sealed account-sync items on the server:
// local changes become pending items pushed at once (with a bump to the other devices), rounds
// push what still waits and pull one page of the others' changes, conflicts are merged, and
// pulled items are applied to the local records (or wait for a missing conversation or contact).
// Owned by the session (session.accountSync()); rounds and the heartbeat are its background tasks.
class AccountSyncService : public QObject {
    Q_OBJECT
public:
    static constexpr int maxPushesPerRound = 200;
    static constexpr int maxDeferredPerReplay = 200;
    static constexpr int heartbeatSeconds = 300;
    // Pushes after conflicts before an item is left pending for the next round.
    static constexpr int maxConflictMerges = 3;

    explicit AccountSyncService(ChatSession& session, QObject* parent = nullptr);

    // Rounds.
    void scheduleAccountSync();
    void startAccountSyncHeartbeat();
    // Returns the number of pulled items applied (deferred ones included).
    QCoro::Task<qint64> runAccountSyncRound();

    // Applying, pushing and recording.
    QCoro::Task<bool> applySyncPayload(SyncPayload payload, Proto::SyncDomain domain, SyncItemID itemID);
    QCoro::Task<void> replayDeferredSyncItems();
    QCoro::Task<void> pushSyncItem(SyncItemState item);
    QCoro::Task<void> sendSyncBump();
    // Stages the change and pushes it; a stopped push leaves it pending for the next round.
    QCoro::Task<void> queueSyncItem(Proto::SyncDomain domain, SyncItemID itemID, SyncPayload payload,
                                    std::stop_token stop = {});
    void logSyncFailure(std::exception_ptr error, const QString& phase) const;

    // Local changes of the user.
    QCoro::Task<void> setContactNote(UserID userID, std::optional<QString> note);
    QCoro::Task<void> setContactPreferences(UserID userID, std::optional<QString> note, QStringList tags);
    QCoro::Task<void> setContactStarred(UserID userID, bool starred);
    // A friend added here: unless the account already has an item for the user, one without
    // note, tags or star, so the other devices can tell whose chat a copy of a message to them is.
    QCoro::Task<void> recordFriend(UserID userID, std::stop_token stop = {});
    QCoro::Task<void> setConversationPinned(ConversationID conversationID, bool pinned);
    QCoro::Task<void> setConversationMuted(ConversationID conversationID, bool muted);
    QCoro::Task<void> updateFavoriteTags(SyncItemID favID, QStringList tags);
    QCoro::Task<void> setOwnDeviceName(QString name);
    QCoro::Task<void> ensureOwnDeviceName(QString defaultName);

    // Account settings.
    AccountSettings accountSettings() const;
    QCoro::Task<void> updateAccountSettings(AccountSettings patch);

private:
    void startRound();
    QCoro::Task<void> runRoundTask(std::stop_token stop);
    QCoro::Task<void> runHeartbeat(std::stop_token stop);
    QCoro::Task<void> pushSyncItem(SyncItemState item, int merges, std::stop_token stop = {});
    QCoro::Task<void> resolveSyncConflict(QByteArray key, SyncItemState local, SyncItemDTO remote, int merges,
                                          std::stop_token stop);
    // A pulled item over a local change not yet pushed: both are merged and the result stays pending.
    QCoro::Task<bool> reconcilePending(QByteArray key, SyncItemState local, SyncItemDTO remote, SyncPayload remotePayload,
                                       QByteArray plaintext);

    ChatSession& m_session;
};

} // namespace tessarin
