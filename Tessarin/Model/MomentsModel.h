#pragma once

#include "Tessarin/Model/MomentActivityPollCursor.h"
#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Model/MomentJob.h"
#include "Tessarin/Model/MomentMediaPresentation.h"
#include "Tessarin/Model/MomentResolvedMedia.h"
#include "Tessarin/Model/ModelTask.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Session/SessionClock.h"
#include "TessarinStorage/Social/MomentActivityNotificationRecord.h"
#include "TessarinStorage/Social/MomentAttachmentRecord.h"
#include "TessarinStorage/Social/MomentCommentRecord.h"
#include "TessarinStorage/Social/MomentLikeRecord.h"
#include "TessarinStorage/Social/MomentPostRecord.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

class QLoggingCategory;
class QSettings;

namespace tessarin {

class AppModel;
class ChatStore;
class MomentsSession;
struct MomentPostPayload;

// The moments side of the application model: the feed's items and paging, the per-post queue
// of likes, comments and deletions, the one server timeline fetch at a time, publishing, the
// interaction activity with its poll and change notices, the new-posts hint and the reminder.
// Owned by the AppModel (AppModel::moments()), on the main thread. Late results of superseded
// work are dropped by generation counters and by checking, after every await, that the
// signed-in user is still the one the work started for.
class MomentsModel : public QObject {
    Q_OBJECT

public:
    using ItemList = QList<MomentItem>;
    using PostList = std::vector<MomentPostRecord>;
    using ActivityList = std::vector<MomentActivityNotificationRecord>;
    using Progress = std::optional<std::pair<double, QString>>;
    using OptionalPost = std::optional<MomentPostRecord>;
    using OptionalPresentation = std::optional<MomentMediaPresentation>;
    using Operation = std::function<QCoro::Task<void>()>;

    Q_PROPERTY(ItemList momentItems READ momentItems NOTIFY momentItemsChanged)
    Q_PROPERTY(PostList momentPosts READ momentPosts NOTIFY momentPostsChanged)
    Q_PROPERTY(bool momentsLoading READ momentsLoading NOTIFY momentsLoadingChanged)
    Q_PROPERTY(Progress momentsProgress READ momentsProgress NOTIFY momentsProgressChanged)
    Q_PROPERTY(ActivityList momentActivityItems READ momentActivityItems NOTIFY momentActivityItemsChanged)
    Q_PROPERTY(OptionalPost momentFeedLatestUnseen READ momentFeedLatestUnseen NOTIFY momentFeedLatestUnseenChanged)
    Q_PROPERTY(qint64 momentReminderAcknowledgedAt READ momentReminderAcknowledgedAt NOTIFY
                   momentReminderAcknowledgedAtChanged)
    Q_PROPERTY(OptionalPresentation momentMediaPresentation READ momentMediaPresentation WRITE
                   setMomentMediaPresentation NOTIFY momentMediaPresentationChanged)

    static constexpr qint64 serverPageSize = 20;
    static constexpr qint64 localPageGrowth = 50;
    static constexpr qint64 postLifetimeDays = 180;
    static constexpr qint64 postsPerPollPass = 8;
    static constexpr std::chrono::milliseconds pollInterval{300'000};
    static constexpr std::chrono::milliseconds changeCoalescingDelay{500};
    static constexpr std::chrono::milliseconds backgroundCheckInterval{300'000};
    // Looked up when used: the interface language is chosen after start-up.
    static QString deletedReplyTargetName();

    // `clock` gives the wall time and the waits of the poll and the change notices, which run
    // on through suspend in production; `settings` holds the reminder acknowledgements.
    MomentsModel(AppModel& app, std::shared_ptr<SessionClock> clock, QSettings& settings, QObject* parent = nullptr);
    ~MomentsModel() override;

    // ---- Observed state -----------------------------------------------------------------
    const ItemList& momentItems() const { return m_momentItems; }
    const PostList& momentPosts() const { return m_momentPosts; }
    bool momentsLoading() const { return m_momentsLoading; }
    const Progress& momentsProgress() const { return m_momentsProgress; }
    const ActivityList& momentActivityItems() const { return m_momentActivityItems; }
    const OptionalPost& momentFeedLatestUnseen() const { return m_momentFeedLatestUnseen; }
    qint64 momentReminderAcknowledgedAt() const { return m_momentReminderAcknowledgedAt; }
    const OptionalPresentation& momentMediaPresentation() const { return m_momentMediaPresentation; }
    void setMomentMediaPresentation(OptionalPresentation value);

    // Bookkeeping, read by tests and by the model core.
    bool momentActivityInitialized() const { return m_momentActivityInitialized; }
    bool momentFeedInitialized() const { return m_momentFeedInitialized; }
    bool momentForegroundPublishing() const { return m_momentForegroundPublishing; }
    bool momentActivitySynchronizing() const { return m_momentActivitySynchronizing; }
    bool momentChangePending() const { return m_momentChangePending; }
    bool hasMomentActivityPollTask() const { return bool(m_momentActivityPollTask); }
    bool hasMomentChangeTask() const { return bool(m_momentChangeTask); }
    bool hasMomentTimelineRefreshTask() const { return m_momentTimelineRefreshTask.has_value(); }
    qsizetype momentInteractionTaskCount() const { return m_momentInteractionTasks.size(); }
    qint64 momentFeedNextPollAt() const { return m_momentFeedNextPollAt; }
    const MomentActivityPollCursor& momentActivityCursor() const { return m_momentActivityCursor; }

    // ---- Feed refresh and paging ----------------------------------------------------------
    QCoro::Task<void> refreshMoments();
    QCoro::Task<void> loadMoreMoments();

    // ---- Post items and media -------------------------------------------------------------
    QCoro::Task<void> reloadMomentItems(qint64 limit, bool keepLoaded);
    MomentResolvedMedia resolveMomentMedia(const MomentPostRecord& post,
                                           const std::vector<MomentAttachmentRecord>& attachments,
                                           const QHash<BlobID, QUrl>& localFiles) const;
    static qint64 momentMediaState(const BlobID& blobID, const QHash<BlobID, QUrl>& localFiles,
                                   const QHash<BlobID, const MomentAttachmentRecord*>& attachments);
    QString momentDisplayName(const UserID& userID) const;
    QCoro::Task<void> syncMomentImages();
    // The local paths among `paths` whose file exists, checked off the main thread.
    // A path that leads out of `root` (through a link) counts as missing.
    static QCoro::Task<QSet<QString>> existingMomentFilePaths(QStringList paths, QString root);
    // Where rebuilds and the detail check files: existingMomentFilePaths unless replaced.
    using FileCheck = std::function<QCoro::Task<QSet<QString>>(QStringList paths, QString root)>;
    void setFileCheck(FileCheck check) { m_fileCheck = std::move(check); }

    // ---- Per-post queue and the serialised timeline fetch ------------------------------------
    // Runs `operation` after the post's earlier operations and the fetch running now; `stop`
    // cancels it while it waits.
    QCoro::Task<void> runMomentInteraction(PostID postID, Operation operation, std::stop_token stop = {});
    void finishMomentInteraction(const PostID& postID, const QUuid& token);
    QCoro::Task<int> refreshMomentTimeline(qint64 before, qint64 limit, bool reconcileDeletions,
                                           std::stop_token stop = {});
    void finishMomentTimelineRefresh(const QUuid& token);

    // ---- Likes, comments and deletions -------------------------------------------------------
    QCoro::Task<void> setMomentLiked(QString postID, bool liked);
    QCoro::Task<bool> commentOnMoment(QString postID, QString text, std::optional<QString> replyTo);
    QCoro::Task<bool> deleteMomentComment(QString commentID, QString postID);
    QCoro::Task<bool> deleteMomentPost(QString postID);

    // ---- Publishing, epoch rotation and media retry --------------------------------------------
    QCoro::Task<bool> publishMoment(QString text, QList<QUrl> images, std::optional<QUrl> video,
                                    std::optional<MomentLinkPayload> link, std::optional<QList<UserID>> audience);
    QCoro::Task<void> retryMomentMedia(QString blobID);
    // A new epoch whose key goes to every contact but `excluding` (a friend just removed).
    QCoro::Task<void> rotateMomentsEpoch(QList<UserID> excluding = {});

    // ---- Interaction activity, navigation and polling ------------------------------------------
    QCoro::Task<bool> ensureMomentActivityInitialized();
    QCoro::Task<void> reloadMomentActivity();
    QCoro::Task<void> markMomentActivityRead(QString postID);
    QCoro::Task<std::optional<QString>> locateMomentActivity(std::optional<PostID> postID);
    void startMomentActivityPolling();
    void stopMomentActivityPolling();
    void noteMomentsChanged();
    QCoro::Task<bool> pollMomentActivity(quint64 generation, std::stop_token stop = {});

    // ---- Detail and media presentation ---------------------------------------------------------
    QCoro::Task<std::optional<MomentItem>> loadMomentDetail(QString postID);
    QCoro::Task<std::optional<MomentMediaPresentation>> openMomentMedia(QString postID, QUrl selected);

    // ---- New-posts hint and reminder -------------------------------------------------------------
    QCoro::Task<bool> ensureMomentFeedHintInitialized();
    QCoro::Task<void> reloadMomentFeedHint();
    QCoro::Task<void> markMomentFeedViewed();
    QCoro::Task<void> checkMomentFeedInBackground(quint64 generation, std::stop_token stop = {});
    std::optional<UserID> momentReminderUserID() const;
    QCoro::Task<void> acknowledgeMomentReminder();
    void loadMomentReminderAcknowledgement(const UserID& userID);
    std::optional<MomentActivityNotificationRecord> newestUnacknowledgedMomentActivity() const;
    static std::optional<MomentActivityNotificationRecord> newestMomentActivity(const ActivityList& items);
    QCoro::Task<void> markAllMomentActivityRead();
    static QString reminderKey(const UserID& userID);

    // ---- Core hooks --------------------------------------------------------------------------------
    // Logout: fetch and queue cancelled, lists emptied, the stores' states to be checked again.
    void resetForLogout();
    // Termination: polling stopped, fetch and queue cancelled.
    // Cancels the queued and running work and waits until every job has ended.
    QCoro::Task<void> cancelForTermination();

Q_SIGNALS:
    void momentItemsChanged();
    void momentPostsChanged();
    void momentsLoadingChanged();
    void momentsProgressChanged();
    void momentActivityItemsChanged();
    void momentFeedLatestUnseenChanged();
    void momentReminderAcknowledgedAtChanged();
    void momentMediaPresentationChanged();

private:
    struct QueuedJob {
        QUuid id;
        MomentJobHandle job;
    };
    // The pieces of one post's item, read from the store.
    struct PostContent {
        MomentPostRecord post;
        std::vector<MomentAttachmentRecord> attachments;
        std::vector<MomentCommentRecord> comments;
        std::vector<MomentLikeRecord> likes;
    };

    void setMomentItems(PostList posts, ItemList items);
    void setMomentsLoading(bool value);
    void setMomentsProgress(Progress value);
    void setMomentActivityItems(ActivityList value);
    void setMomentFeedLatestUnseen(OptionalPost value);
    void setMomentReminderAcknowledgedAt(qint64 value);

    MomentItem buildItem(const PostContent& content, const MomentResolvedMedia& media, const UserID& me) const;
    QString vaultFilePath(const QString& localPath) const;
    // The files on disk of the attachments that have a stored path, by blob.
    QCoro::Task<QHash<BlobID, QUrl>> localMomentFiles(std::vector<std::pair<BlobID, QString>> storedPaths);
    // A post's payload decoded once while its bytes stay the same: a rebuild runs for every
    // downloaded image. Null when it does not decode.
    const MomentPostPayload* decodedPayload(const MomentPostRecord& post) const;
    std::optional<UserID> signedInUser() const;
    bool isSignedIn(const UserID& userID) const;
    bool pollConditionsHold() const;
    qint64 nowMillis() const;
    void showWarning(const QString& text);
    QCoro::Task<void> refreshInteractions(PostID postID, QString stage);
    void logRefreshStageFailure(const QString& stage, const std::exception_ptr& error) const;
    // A refresh (from the newest) or a page (before `cursor`): the timeline, the items, the
    // images, then the interactions of the posts `postsToRefresh` picks once the items are in.
    QCoro::Task<void> runFeedOperation(qint64 cursor, std::function<QList<PostID>()> postsToRefresh, bool paging);
    QCoro::Task<void> finishFeedOperation(std::exception_ptr failure, bool unavailable, bool paging);
    // The items, the activity and the new-posts hint read again after a change.
    QCoro::Task<void> reloadAfterChange();
    // Runs `work` with the store on a worker thread; false when it failed (logged at debug level
    // after `failureText`, a cancellation silently) or the model went away meanwhile.
    QCoro::Task<bool> runStoreWork(std::function<void(ChatStore&)> work, const QLoggingCategory& category,
                                   QString failureText);
    // One of the store's moments states set up once per sign-in; `ready` records it.
    QCoro::Task<bool> ensureStoreState(bool& ready, std::function<void(ChatStore&, qint64)> initialize,
                                       const QLoggingCategory& category, QString failureText);
    // Brings the activity up to date and saves a read state in the store, then reloads.
    QCoro::Task<void> saveActivityRead(std::function<void(ChatStore&)> mark, QString failureText);
    // How an operation on a post's queue ended: its failure, or none.
    struct Outcome {
        std::exception_ptr failure;
    };
    QCoro::Task<Outcome> runQueuedInteraction(PostID postID, Operation operation);
    // The operation on the post's queue, then the items, activity and hint reloaded; when it
    // fails, `failed` runs instead (while the model lives) and the result is false.
    QCoro::Task<bool> runInteraction(PostID postID, Operation operation,
                                     std::function<void(const std::exception_ptr&)> failed);
    // The interactions of the posts, one after another; true when some post was gone.
    QCoro::Task<bool> refreshInteractionsOf(QList<PostID> postIDs, QString stage);
    QCoro::Task<void> runPollLoop(TaskHandle task, quint64 generation);
    QCoro::Task<void> runChangeLoop(TaskHandle task, quint64 generation);
    static QCoro::Task<void> runQueued(MomentJobHandle job, MomentJobHandle previous, MomentJobHandle fetch,
                                       Operation operation);
    static QCoro::Task<void> runFetch(MomentJobHandle job, MomentJobHandle previous, std::vector<MomentJobHandle> pending,
                                      std::function<QCoro::Task<int>()> fetch);
    static QCoro::Task<void> awaitJob(MomentJobHandle job, std::stop_token stop);
    std::vector<MomentJobHandle> queuedJobs() const;
    void applyProgress(quint64 publication, double fraction, QString label);
    void clearProgress();

    AppModel& m_app;
    std::shared_ptr<SessionClock> m_clock;
    QSettings& m_settings;
    FileCheck m_fileCheck = &MomentsModel::existingMomentFilePaths;
    struct DecodedPayload {
        QByteArray bytes;
        std::shared_ptr<const MomentPostPayload> payload;
    };
    mutable QHash<PostID, DecodedPayload> m_decodedPayloads;

    // Observed.
    ItemList m_momentItems;
    PostList m_momentPosts;
    bool m_momentsLoading = false;
    Progress m_momentsProgress;
    ActivityList m_momentActivityItems;
    OptionalPost m_momentFeedLatestUnseen;
    qint64 m_momentReminderAcknowledgedAt = 0;
    OptionalPresentation m_momentMediaPresentation;

    // Bookkeeping.
    std::optional<UserID> m_momentReminderAcknowledgedAccount;
    bool m_momentFeedInitialized = false;
    quint64 m_momentFeedReloadGeneration = 0;
    qint64 m_momentFeedNextPollAt = std::numeric_limits<qint64>::min();
    std::optional<QueuedJob> m_momentTimelineRefreshTask;
    bool m_momentForegroundPublishing = false;
    quint64 m_publicationCount = 0;
    quint64 m_progressPublication = 0; // the publication whose reports are shown; 0: none
    TaskHandle m_momentChangeTask;
    bool m_momentChangePending = false;
    TaskHandle m_momentActivityPollTask;
    quint64 m_momentActivityPollGeneration = 0;
    quint64 m_momentActivityReloadGeneration = 0;
    quint64 m_momentActivityShownGeneration = 0; // the newest reload shown, or the last one before a change
    bool m_momentActivityInitialized = false;
    bool m_momentActivitySynchronizing = false;
    MomentActivityPollCursor m_momentActivityCursor;
    QHash<PostID, QueuedJob> m_momentInteractionTasks;
    quint64 m_momentReloadGeneration = 0;
};

} // namespace tessarin
