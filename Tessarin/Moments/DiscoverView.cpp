/*
 * Lays out the discover page as an entry column beside the moments feed and wires both to the
 * models. Model signals run into update methods that push items, profile, reminder and counts to
 * the child views, while the feed's actions come back as callbacks that start coroutines on the
 * model. In the compact layout one of the two columns shows at a time, chosen by
 * m_compactShowsEntry. Showing the page starts a load and hiding it raises shared cancel flags,
 * which the coroutines read after suspending, since they can outlive the page.
 */
#include "Tessarin/Moments/DiscoverView.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/Composer/MomentComposerFlow.h"
#include "Tessarin/Moments/Cover/MomentCoverFlow.h"
#include "Tessarin/Moments/DiscoverMomentsRow.h"
#include "Tessarin/Moments/MomentDetailView.h"
#include "Tessarin/Moments/MomentModelActions.h"
#include "Tessarin/Moments/MomentsView.h"
#include "Tessarin/Services/UIPerformanceMonitor.h"
#include "TessarinCore/Text/VisibleName.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tessarin {
DiscoverView::DiscoverView(AppModel* model, const SectionState* state, UIPerformanceMonitor* monitor,
                           LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore, QWidget* parent)
    : SectionContent(parent), m_model(model), m_performanceMonitor(monitor), m_state(state), m_thumbnails(thumbnails),
      m_avatarStore(avatarStore)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_entryColumn = new QWidget(this);
    m_entryColumn->setAutoFillBackground(true);
    setTokenColor(m_entryColumn, QPalette::Window, DesignTokens::subtleFill(), this);
    auto* entries = new QVBoxLayout(m_entryColumn);
    entries->setContentsMargins(0, 12, 0, 0);
    entries->setSpacing(0);
    m_momentsRow = new DiscoverMomentsRow(new ConversationAvatarSource(model, avatarStore, this), m_entryColumn);
    connect(m_momentsRow, &QAbstractButton::clicked, this, &DiscoverView::refreshToLatest);
    entries->addWidget(m_momentsRow);
    entries->addStretch(1);
    row->addWidget(m_entryColumn);

    m_divider = separatorLine(Qt::Vertical);
    row->addWidget(m_divider);

    m_feed = new MomentsView(model, thumbnails, avatarStore, this);
    row->addWidget(m_feed, 1);
    // The draft lives with the page, so it survives closing the composer.
    MomentComposerFlow::Environment composing;
    composing.thumbnails = thumbnails;
    composing.avatarStore = avatarStore;
    m_composer = new MomentComposerFlow(model, this, std::move(composing));
    connect(m_composer, &MomentComposerFlow::changed, this, [this] { m_feed->setComposing(m_composer->composing()); });
    MomentCoverFlow::Environment covering;
    covering.thumbnails = thumbnails;
    m_cover = new MomentCoverFlow(model, this, std::move(covering));
    connect(m_cover, &MomentCoverFlow::coverImageChanged, this, [this] { m_feed->setCoverImage(m_cover->coverImage()); });

    MomentsView::Actions actions;
    actions.onRefresh = [this] { refreshToLatest(); };
    actions.onCompose = [this] { startComposing(); };
    actions.onChooseCover = [this] { m_cover->chooseCover(); };
    actions.onLoadMore = [this] { loadMore(); };
    actions.onOpenDetail = [this](QString postID) { openDetail(postID); };
    actions.onOpenActivity = [this](PostID postID) { openActivity(postID); };
    actions.onActivityLocated = [this](MomentFeedScrollRequest request) { activityLocated(request); };
    actions.cell = momentModelActions(model);
    // The feed's cells and the detail sheet both take their link handling from linkActions(), so a
    // link opened in either place leaves through the same signal.
    const MomentLinkActions links = linkActions();
    actions.cell.onOpenLink = links.open;
    actions.cell.usesDefaultBrowser = links.usesDefaultBrowser;
    m_feed->setActions(actions);

    MomentsModel& moments = model->moments();
    connect(&moments, &MomentsModel::momentItemsChanged, this, &DiscoverView::updateItems);
    connect(&moments, &MomentsModel::momentsLoadingChanged, this,
            [this] { m_feed->setLoading(m_model && m_model->moments().momentsLoading()); });
    for (auto signal : {&MomentsModel::momentFeedLatestUnseenChanged, &MomentsModel::momentActivityItemsChanged,
                        &MomentsModel::momentReminderAcknowledgedAtChanged})
        connect(&moments, signal, this, &DiscoverView::updateReminder);
    connect(model, &AppModel::identityChanged, this, &DiscoverView::updateProfile);
    // A new user or a stored profile picture changed: the cover is read again while on screen.
    for (auto signal : {&AppModel::identityChanged, &AppModel::profileAssetRevisionChanged})
        connect(model, signal, this, [this] {
            // A hidden page skips the read because showEvent() loads the cover anyway.
            if (isVisible())
                m_cover->loadCoverImage();
        });
    connect(model, &AppModel::contactsChanged, this, &DiscoverView::updateReminder);
    // The activity list changes before the counts do, so the reminder is looked at again after them.
    connect(model, &AppModel::momentActivityBadgeCountChanged, this, [this] {
        m_feed->setUnreadActivityCount(m_model ? m_model->momentActivityBadgeCount() : 0);
        updateReminder();
    });
    m_feed->setUnreadActivityCount(model->momentActivityBadgeCount());

    // The counter's present value is the baseline: if it is 3 now, a refresh() that still finds 3
    // does nothing, and one that finds 4 counts as a reset.
    m_navigationReset = state ? state->compactNavigationReset : 0;
    // The signals connected above report later changes, so the state the model already holds is
    // pushed once by hand.
    updateItems();
    m_feed->setLoading(moments.momentsLoading());
    updateProfile();
    updateReminder();
    updateLayout();
}

DiscoverView::~DiscoverView()
{
    // The flags are shared with coroutines that may still be suspended; raising them here lets a
    // page load that ends later be reported to the monitor as cancelled.
    if (m_pageLoadCancelled)
        *m_pageLoadCancelled = true;
    if (m_refreshCancelled)
        *m_refreshCancelled = true;
}

void DiscoverView::refresh()
{
    // A changed reset counter in the compact layout returns to the entry column.
    if (m_state && m_state->compactNavigationReset != m_navigationReset) {
        // The new value is stored in the wide layout too, so a reset made there does not take
        // effect later when the page turns compact.
        m_navigationReset = m_state->compactNavigationReset;
        if (m_state->compact)
            m_compactShowsEntry = true;
    }
    updateLayout();
}

void DiscoverView::updateLayout()
{
    // Without a section state the page counts as wide. Wide shows both columns and the divider;
    // compact shows the entry column or the feed, never both.
    const bool compact = m_state && m_state->compact;
    const bool showsEntry = !compact || m_compactShowsEntry;
    const bool showsFeed = !compact || !m_compactShowsEntry;
    m_entryColumn->setVisible(showsEntry);
    if (compact) {
        // setFixedWidth() pins both the minimum and the maximum, so both must be released for the
        // entry column to fill a compact page.
        m_entryColumn->setMinimumWidth(0);
        m_entryColumn->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_entryColumn->setFixedWidth(210);
    }
    m_divider->setVisible(!compact);
    m_feed->setVisible(showsFeed);
    // Only the compact feed leads back to the entry column.
    std::function<void()> back;
    if (compact)
        back = [this] {
            m_compactShowsEntry = true;
            updateLayout();
        };
    // In the wide layout this passes an empty function, which replaces a back action left from the
    // compact one.
    m_feed->setBackAction(back);
}

void DiscoverView::updateItems()
{
    if (m_model)
        m_feed->setItems(m_model->moments().momentItems());
}

void DiscoverView::updateProfile()
{
    // m_model can become null while the page still exists, so the update methods return early and
    // leave the last shown values in place.
    if (!m_model)
        return;
    const auto& identity = m_model->identity();
    m_feed->setProfile(identity ? visibleName(identity->username) : tr("我"),
                       identity ? std::optional<UserID>(identity->userID) : std::nullopt);
}

void DiscoverView::updateReminder()
{
    if (!m_model)
        return;
    const std::optional<UserID> user = m_model->moments().momentReminderUserID();
    m_momentsRow->setReminder(user, user ? m_model->displayName(*user) : QString());
}

void DiscoverView::startComposing()
{
    m_composer->startComposing();
}

void DiscoverView::refreshToLatest()
{
    // Comes before the guards below, so a click on the compact entry row opens the feed even when
    // a refresh is already running.
    if (m_state && m_state->compact && m_compactShowsEntry) {
        m_compactShowsEntry = false;
        updateLayout();
    }
    // Refused while an own refresh or the model's loading is under way. m_refreshingToLatest stays
    // set until the coroutine has also acknowledged the reminder, not just until the items arrive.
    if (m_refreshingToLatest || !m_model || m_model->moments().momentsLoading())
        return;
    m_refreshingToLatest = true;
    if (m_refreshCancelled)
        *m_refreshCancelled = true;
    m_refreshCancelled = std::make_shared<bool>(false);
    runRefreshToLatest(m_refreshCancelled);
}

QCoro::Task<void> DiscoverView::runRefreshToLatest(std::shared_ptr<bool> cancelled)
{
    QPointer<DiscoverView> self(this);
    QPointer<AppModel> model = m_model;
    QCoro::Task<void> refreshing = model->moments().refreshMoments();
    co_await std::move(refreshing);
    // From here on members are reached through self, because the page may have been destroyed
    // during the wait.
    if (!self)
        co_return;
    // A page hidden meanwhile neither jumps to the top nor acknowledges here; hideEvent() has
    // acknowledged the reminder itself. The busy flag is still cleared, or later refreshes would
    // be refused.
    if (*cancelled || !model) {
        self->m_refreshingToLatest = false;
        co_return;
    }
    self->m_feed->refreshToTop();
    QCoro::Task<void> acknowledging = model->moments().acknowledgeMomentReminder();
    co_await std::move(acknowledging);
    if (self)
        self->m_refreshingToLatest = false;
}

void DiscoverView::openImage(const QUrl& url)
{
    openMomentMediaFile(m_model, url);
}

QCoro::Task<void> DiscoverView::runLoadMore()
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QCoro::Task<void> loading = model->moments().loadMoreMoments();
    co_await std::move(loading);
}

void DiscoverView::loadMore()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without an
    // owner.
    runLoadMore();
}

void DiscoverView::openDetail(const QString& postID)
{
    // At most one detail sheet stays open; the earlier one is closed before m_detail is pointed at
    // the new one.
    if (m_detail)
        m_detail->window()->close();
    // The feed's page offers no deletion, and neither does its detail sheet.
    m_detail = MomentDetailView::presentSheet(m_model, postID, false, m_thumbnails, m_avatarStore, this);
    m_detail->setLinkActions(linkActions());
    markRead(postID);
}

MomentLinkActions DiscoverView::linkActions()
{
    // With no m_usesDefaultBrowser function set the answer is true. It is looked up at each call,
    // so a function set after these actions were handed out still counts.
    return {[this](QUrl url, QString postID) { emit linkActivated(url, postID); }, [this] { return !m_usesDefaultBrowser || m_usesDefaultBrowser(); }};
}

void DiscoverView::openActivity(const PostID& postID)
{
    // One search at a time: further clicks are ignored until runLocateActivity() clears the flag,
    // which it does before looking at the result, so a post that was not found does not block the
    // next click.
    if (m_locatingActivity || !m_model)
        return;
    m_locatingActivity = true;
    m_feed->setLocatingActivity(true);
    runLocateActivity(postID);
}

QCoro::Task<void> DiscoverView::runLocateActivity(PostID postID)
{
    QPointer<DiscoverView> self(this);
    QPointer<AppModel> model = m_model;
    QCoro::Task<std::optional<QString>> locating = model->moments().locateMomentActivity(postID);
    const std::optional<QString> located = co_await std::move(locating);
    if (!self)
        co_return;
    self->m_locatingActivity = false;
    self->m_feed->setLocatingActivity(false);
    // A post the model cannot reach is left alone, without a message. The notices are read once
    // the post is on screen, not when the scroll is asked for.
    if (!located)
        co_return;
    // The request carries the ID the model answered with, and activityLocated() later marks that
    // ID as read.
    MomentFeedScrollRequest request;
    request.postID = *located;
    self->m_feed->setActivityScrollRequest(request);
}

void DiscoverView::activityLocated(const MomentFeedScrollRequest& request)
{
    markRead(request.postID);
}

QCoro::Task<void> DiscoverView::markRead(QString postID)
{
    // The post ID is a by-value parameter because a coroutine keeps only a copy of a reference,
    // which could dangle once the caller has returned.
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QCoro::Task<void> marking = model->moments().markMomentActivityRead(postID);
    co_await std::move(marking);
}

QCoro::Task<void> DiscoverView::acknowledgeReminder()
{
    // Works on a local model pointer and touches no member after the wait, so it can finish after
    // the page is gone.
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QCoro::Task<void> acknowledging = model->moments().acknowledgeMomentReminder();
    co_await std::move(acknowledging);
}

void DiscoverView::showEvent(QShowEvent* event)
{
    SectionContent::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored, and do not reload the page.
    if (event->spontaneous() || !m_model)
        return;
    // Each showing gets a flag of its own. Raising the old one marks an earlier load as cancelled
    // without affecting the new one.
    if (m_pageLoadCancelled)
        *m_pageLoadCancelled = true;
    m_pageLoadCancelled = std::make_shared<bool>(false);
    runPageLoad(m_pageLoadCancelled);
    m_cover->loadCoverImage();
}

QCoro::Task<void> DiscoverView::runPageLoad(std::shared_ptr<bool> cancelled)
{
    QPointer<AppModel> model = m_model;
    // The view may be gone when the load ends.
    QPointer<UIPerformanceMonitor> monitor = m_performanceMonitor;
    std::optional<UIPerformanceMonitor::DataLoadToken> token;
    if (monitor)
        token = monitor->beginPageDataLoad(UIPerformancePage::discover);
    QCoro::Task<void> refreshing = model->moments().refreshMoments();
    co_await std::move(refreshing);
    // The flag is read only now, after the wait, so that hiding the page in the meantime is
    // included in the report. The refresh itself is not stopped by it.
    if (monitor && token)
        monitor->endPageDataLoad(*token, *cancelled);
}

void DiscoverView::hideEvent(QHideEvent* event)
{
    SectionContent::hideEvent(event);
    if (event->spontaneous() || !m_model)
        return;
    // Flags are raised before acknowledgeReminder() starts, so a refresh that resumes later leaves
    // the feed's position alone and does not acknowledge a second time.
    if (m_pageLoadCancelled)
        *m_pageLoadCancelled = true;
    if (m_refreshCancelled)
        *m_refreshCancelled = true;
    m_cover->cancelCoverLoad();
    acknowledgeReminder();
}

} // namespace tessarin
