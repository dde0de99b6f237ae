#include "Tessarin/Moments/DiscoverView.h"

#include "Tessarin/App/UIPerformanceMonitor.h"
#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/Composer/MomentComposerFlow.h"
#include "Tessarin/Moments/DiscoverMomentsRow.h"
#include "Tessarin/Moments/MomentsView.h"
#include "Tessarin/Shell/SectionState.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tessarin {
namespace {

// The feed's callbacks outlive the call that made them: each runs in a coroutine of its own
// that holds its arguments by value.
QCoro::Task<void> like(QPointer<AppModel> model, QString postID, bool liked)
{
    if (!model)
        co_return;
    QCoro::Task<void> liking = model->moments().setMomentLiked(postID, liked);
    co_await std::move(liking);
}

QCoro::Task<bool> comment(QPointer<AppModel> model, QString postID, QString text, std::optional<QString> replyTo)
{
    if (!model)
        co_return false;
    QCoro::Task<bool> sending = model->moments().commentOnMoment(postID, text, replyTo);
    const bool sent = co_await std::move(sending);
    co_return sent;
}

QCoro::Task<bool> deletePost(QPointer<AppModel> model, QString postID)
{
    if (!model)
        co_return false;
    QCoro::Task<bool> deleting = model->moments().deleteMomentPost(postID);
    const bool deleted = co_await std::move(deleting);
    co_return deleted;
}

QCoro::Task<void> loadMore(QPointer<AppModel> model)
{
    if (!model)
        co_return;
    QCoro::Task<void> loading = model->moments().loadMoreMoments();
    co_await std::move(loading);
}

} // namespace

DiscoverView::DiscoverView(AppModel* model, const SectionState* state, QWidget* parent)
    : SectionContent(parent), m_model(model), m_state(state)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_entryColumn = new QWidget(this);
    m_entryColumn->setAutoFillBackground(true);
    QPalette entryPalette = m_entryColumn->palette();
    entryPalette.setColor(QPalette::Window, DesignTokens::subtleFill().in(this));
    m_entryColumn->setPalette(entryPalette);
    auto* entries = new QVBoxLayout(m_entryColumn);
    entries->setContentsMargins(0, 12, 0, 0);
    entries->setSpacing(0);
    m_momentsRow = new DiscoverMomentsRow(new ConversationAvatarSource(model, this), m_entryColumn);
    connect(m_momentsRow, &QAbstractButton::clicked, this, &DiscoverView::refreshToLatest);
    entries->addWidget(m_momentsRow);
    entries->addStretch(1);
    row->addWidget(m_entryColumn);

    m_divider = new QWidget(this);
    m_divider->setFixedWidth(1);
    m_divider->setAutoFillBackground(true);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, DesignTokens::separator().in(this));
    m_divider->setPalette(dividerPalette);
    row->addWidget(m_divider);

    m_feed = new MomentsView(model, this);
    row->addWidget(m_feed, 1);
    // The draft lives with the page, so it survives closing the composer.
    m_composer = new MomentComposerFlow(model, this);
    connect(m_composer, &MomentComposerFlow::changed, this, [this] { m_feed->setComposing(m_composer->composing()); });

    QPointer<AppModel> guarded = model;
    MomentsView::Actions actions;
    actions.onRefresh = [this] { refreshToLatest(); };
    actions.onCompose = [this] { startComposing(); };
    actions.onLoadMore = [guarded] { loadMore(guarded); };
    actions.cell.onLike = [guarded](QString postID, bool liked) { like(guarded, postID, liked); };
    actions.cell.onComment = [guarded](QString postID, QString text, std::optional<QString> replyTo) {
        return comment(guarded, postID, text, replyTo);
    };
    actions.cell.onDelete = [guarded](QString postID) { return deletePost(guarded, postID); };
    actions.cell.onOpenImage = [this](QUrl url) { openImage(url); };
    actions.cell.onOpenLink = [this](QUrl url) { emit linkActivated(url); };
    m_feed->setActions(actions);

    MomentsModel& moments = model->moments();
    connect(&moments, &MomentsModel::momentItemsChanged, this, &DiscoverView::updateItems);
    connect(&moments, &MomentsModel::momentsLoadingChanged, this,
            [this] { m_feed->setLoading(m_model && m_model->moments().momentsLoading()); });
    for (auto signal : {&MomentsModel::momentFeedLatestUnseenChanged, &MomentsModel::momentActivityItemsChanged,
                        &MomentsModel::momentReminderAcknowledgedAtChanged})
        connect(&moments, signal, this, &DiscoverView::updateReminder);
    connect(model, &AppModel::identityChanged, this, &DiscoverView::updateProfile);
    connect(model, &AppModel::contactsChanged, this, &DiscoverView::updateReminder);

    m_navigationReset = state ? state->compactNavigationReset : 0;
    updateItems();
    m_feed->setLoading(moments.momentsLoading());
    updateProfile();
    updateReminder();
    updateLayout();
}

DiscoverView::~DiscoverView()
{
    if (m_pageLoadCancelled)
        *m_pageLoadCancelled = true;
    if (m_refreshCancelled)
        *m_refreshCancelled = true;
}

void DiscoverView::refresh()
{
    // A changed reset counter in the compact layout returns to the entry column.
    if (m_state && m_state->compactNavigationReset != m_navigationReset) {
        m_navigationReset = m_state->compactNavigationReset;
        if (m_state->compact)
            m_compactShowsEntry = true;
    }
    updateLayout();
}

void DiscoverView::updateLayout()
{
    const bool compact = m_state && m_state->compact;
    const bool showsEntry = !compact || m_compactShowsEntry;
    const bool showsFeed = !compact || !m_compactShowsEntry;
    m_entryColumn->setVisible(showsEntry);
    if (compact) {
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
    m_feed->setBackAction(back);
}

void DiscoverView::updateItems()
{
    if (m_model)
        m_feed->setItems(m_model->moments().momentItems());
}

void DiscoverView::updateProfile()
{
    if (!m_model)
        return;
    const auto& identity = m_model->identity();
    m_feed->setProfile(identity ? identity->username : tr("我"),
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
    if (m_state && m_state->compact && m_compactShowsEntry) {
        m_compactShowsEntry = false;
        updateLayout();
    }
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
    if (!self)
        co_return;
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
    if (!m_model)
        return;
    for (const MomentItem& item : m_model->moments().momentItems()) {
        const bool image = item.imagePaths.contains(url);
        const bool video = item.video && item.video->localURL == url;
        if (image || video) {
            runOpenImage(item.id, url);
            return;
        }
    }
}

QCoro::Task<void> DiscoverView::runOpenImage(QString postID, QUrl url)
{
    QPointer<AppModel> model = m_model;
    QCoro::Task<std::optional<MomentMediaPresentation>> opening = model->moments().openMomentMedia(postID, url);
    std::optional<MomentMediaPresentation> presentation = co_await std::move(opening);
    if (model)
        model->moments().setMomentMediaPresentation(std::move(presentation));
}

QCoro::Task<void> DiscoverView::acknowledgeReminder()
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QCoro::Task<void> acknowledging = model->moments().acknowledgeMomentReminder();
    co_await std::move(acknowledging);
}

void DiscoverView::showEvent(QShowEvent* event)
{
    SectionContent::showEvent(event);
    if (event->spontaneous() || !m_model)
        return;
    if (m_pageLoadCancelled)
        *m_pageLoadCancelled = true;
    m_pageLoadCancelled = std::make_shared<bool>(false);
    runPageLoad(m_pageLoadCancelled);
}

QCoro::Task<void> DiscoverView::runPageLoad(std::shared_ptr<bool> cancelled)
{
    QPointer<AppModel> model = m_model;
    const UIPerformanceMonitor::DataLoadToken token =
        UIPerformanceMonitor::shared().beginPageDataLoad(UIPerformancePage::discover);
    QCoro::Task<void> refreshing = model->moments().refreshMoments();
    co_await std::move(refreshing);
    UIPerformanceMonitor::shared().endPageDataLoad(token, *cancelled);
}

void DiscoverView::hideEvent(QHideEvent* event)
{
    SectionContent::hideEvent(event);
    if (event->spontaneous() || !m_model)
        return;
    if (m_pageLoadCancelled)
        *m_pageLoadCancelled = true;
    if (m_refreshCancelled)
        *m_refreshCancelled = true;
    acknowledgeReminder();
}

} // namespace tessarin
