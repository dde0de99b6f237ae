// The moments fields of the model: observed values announced only when they change, and the
// resets of logout and termination.

#include "Tessarin/Model/MomentsModel.h"

#include "Tessarin/Model/AppModel.h"
#include "TessarinKit/Vault/AttachmentVault.h"

#include <QDir>

namespace tessarin {

// Holds the model's observable state and takes it down at logout, termination and destruction. The
// setters compare first and emit only on a real change, so assigning an equal value causes no
// signal. The teardown paths cancel the queued jobs they can reach, and only termination waits for
// them to end. The application model and the settings are kept by reference and must outlive this
// object, whereas the clock is shared.
MomentsModel::MomentsModel(AppModel& app, std::shared_ptr<SessionClock> clock, QSettings& settings, QObject* parent)
    : QObject(parent), m_app(app), m_clock(std::move(clock)), m_settings(settings)
{
}

MomentsModel::~MomentsModel()
{
    stopMomentActivityPolling();
    // A destructor cannot wait for the jobs, so they are only cancelled; coroutines that resume
    // later find their QPointer empty.
    for (const MomentJobHandle& job : queuedJobs())
        job->cancel();
}

void MomentsModel::setMomentMediaPresentation(OptionalPresentation value)
{
    // A request has no equality: only two absent values are the same.
    if (!value && !m_momentMediaPresentation)
        return;
    // The id alone decides: a value with the same id is dropped even if its other contents differ.
    if (value && m_momentMediaPresentation && value->id == m_momentMediaPresentation->id)
        return;
    m_momentMediaPresentation = std::move(value);
    Q_EMIT momentMediaPresentationChanged();
}

void MomentsModel::setMomentItems(PostList posts, ItemList items)
{
    // Both comparisons and both assignments come before the first signal, so a slot reacting to
    // the posts already sees the matching items.
    const bool postsChanged = posts != m_momentPosts;
    const bool itemsChanged = items != m_momentItems;
    if (postsChanged)
        m_momentPosts = std::move(posts);
    if (itemsChanged)
        m_momentItems = std::move(items);
    if (postsChanged)
        Q_EMIT momentPostsChanged();
    if (itemsChanged)
        Q_EMIT momentItemsChanged();
}

void MomentsModel::setMomentsLoading(bool value)
{
    if (m_momentsLoading == value)
        return;
    m_momentsLoading = value;
    Q_EMIT momentsLoadingChanged();
}

void MomentsModel::setMomentsProgress(Progress value)
{
    if (m_momentsProgress == value)
        return;
    m_momentsProgress = std::move(value);
    Q_EMIT momentsProgressChanged();
}

void MomentsModel::setMomentActivityItems(ActivityList value)
{
    if (m_momentActivityItems == value)
        return;
    m_momentActivityItems = std::move(value);
    Q_EMIT momentActivityItemsChanged();
}

void MomentsModel::setMomentFeedLatestUnseen(OptionalPost value)
{
    if (m_momentFeedLatestUnseen == value)
        return;
    m_momentFeedLatestUnseen = std::move(value);
    Q_EMIT momentFeedLatestUnseenChanged();
}

void MomentsModel::setMomentReminderAcknowledgedAt(qint64 value)
{
    if (m_momentReminderAcknowledgedAt == value)
        return;
    m_momentReminderAcknowledgedAt = value;
    Q_EMIT momentReminderAcknowledgedAtChanged();
}

void MomentsModel::resetForLogout()
{
    // Cancelled before the map is cleared, since clearing drops the handles needed to reach the
    // jobs.
    for (const MomentJobHandle& job : queuedJobs())
        job->cancel();
    // Submitters that resume afterwards find no entry with their token and remove nothing.
    m_momentInteractionTasks.clear();
    setMomentItems({}, {});
    setMomentActivityItems({});
    m_app.setMomentActivityUnreadCount(0);
    m_app.setMomentActivityDirectUnreadCount(0);
    setMomentFeedLatestUnseen(std::nullopt);
    m_decodedPayloads.clear();
    // The store may have been erased: the next account checks its activity and feed state again.
    m_momentActivityInitialized = false;
    m_momentFeedInitialized = false;
}

// Returns a copy of the handles, so callers can cancel or wait while the members change. It holds
// the current fetch and the last job of each post.
std::vector<MomentJobHandle> MomentsModel::queuedJobs() const
{
    std::vector<MomentJobHandle> jobs;
    if (m_momentTimelineRefreshTask)
        jobs.push_back(m_momentTimelineRefreshTask->job);
    for (const QueuedJob& queued : std::as_const(m_momentInteractionTasks))
        jobs.push_back(queued.job);
    return jobs;
}

QCoro::Task<void> MomentsModel::cancelForTermination()
{
    const std::vector<MomentJobHandle> jobs = queuedJobs();
    // All are cancelled before the first wait, so that none goes on working while another is
    // awaited.
    for (const MomentJobHandle& job : jobs)
        job->cancel();
    // Waiting for a post's last job covers its earlier ones, which it waits for itself. The loop
    // uses only local handles, so it touches no member after suspending.
    for (const MomentJobHandle& job : jobs) {
        const QCoro::Task<void> waiting = MomentJob::waitFinished(job);
        co_await waiting;
    }
}

std::optional<UserID> MomentsModel::signedInUser() const
{
    if (const std::optional<LocalIdentity>& identity = m_app.identity())
        return identity->userID;
    return std::nullopt;
}

// False when nobody is signed in, so callers can use it after a suspension to detect both logout
// and a switch of account.
bool MomentsModel::isSignedIn(const UserID& userID) const
{
    const std::optional<UserID> me = signedInUser();
    return me && *me == userID;
}

qint64 MomentsModel::nowMillis() const
{
    return m_clock->nowMillis();
}

void MomentsModel::showWarning(const QString& text)
{
    m_app.setBanner(AppBanner::warning(text));
}

QString MomentsModel::vaultFilePath(const QString& localPath) const
{
    // Joined without touching the disk; the existence check confines it to the vault.
    return QDir::cleanPath(m_app.vault().root() + QLatin1Char('/') + localPath);
}

} // namespace tessarin
