/*
 * Keeps a page for a single post in step with the moments model. The visible content is worked out
 * afresh from the loaded feed, a separately read copy and the id of a post deleted here, so every
 * path that changes one of them ends in a refresh. Model signals and finished likes or comments
 * start a new read of the copy, numbered so that late results are dropped. Work that waits on the
 * model runs in coroutines, which hold what they need afterwards through QPointer, since page and
 * model may be gone when they resume.
 */
#include "Tessarin/Moments/MomentDetailView.h"

#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/HoverScrollView.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MomentModelActions.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessarin {

// Builds the header, the stacked pages and the list before it connects the model, because the
// refresh at the end uses all of them. The list gets a pointer to m_interaction, so both work on
// the same open menu or comment input.
MomentDetailView::MomentDetailView(AppModel* model, QString postID, bool allowsOwnerDeletion,
                                   LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                                   std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_model(model), m_postID(std::move(postID)), m_onBack(std::move(onBack))
{
    setMinimumSize(440, 380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 12, 18, 12);
    auto* leading = new QToolButton(this);
    m_leading = leading;
    leading->setText(m_onBack ? tr("返回") : tr("关闭"));
    setTokenIcon(leading, AppIcon::chevronLeft, AppIconVariant::outline, 15, DesignTokens::primaryLabel());
    leading->setIconSize(QSize(15, 15));
    leading->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    leading->setAutoRaise(true);
    // The width of 50 is also the lower bound of the spacer that balances this button when there
    // is no back action, so the two belong together: a size hint of 44 gives a spacer of 50, one
    // of 62 gives 62.
    leading->setMinimumSize(50, 28);
    leading->setCursor(Qt::PointingHandCursor);
    connect(leading, &QToolButton::clicked, this, [this] {
        if (m_onBack)
            m_onBack();
        else
            dismiss();
    });
    header->addWidget(leading);
    header->addStretch(1);
    auto* title = new QLabel(tr("动态详情"), this);
    title->setFont(Typography::font(Typography::Style::headline, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    if (m_onBack) {
        // Escape reaches it through the sheet that holds the page, which closes on Escape.
        auto* close = new QPushButton(tr("关闭"), this);
        // Return in the comment input must not press it.
        close->setAutoDefault(false);
        m_close = close;
        connect(m_close, &QAbstractButton::clicked, this, &MomentDetailView::dismiss);
        header->addWidget(m_close);
    } else {
        // An empty box as wide as the leading button keeps the title centred.
        header->addSpacing(qMax(50, leading->sizeHint().width()));
    }
    column->addLayout(header);
    column->addWidget(separatorLine());

    m_stack = new QStackedWidget(this);
    m_scroll = new HoverScrollView(m_stack, tr("动态详情滚动条"));
    m_list = new MomentsFeedList(model, &m_interaction, thumbnails, avatarStore);
    m_scroll->setWidget(m_list);
    // Any scroll by the user closes the open interaction, whatever the flag says.
    m_scroll->setOnUserScroll([this](bool) { closeInteraction(); });
    m_stack->addWidget(m_scroll);

    m_loading = new QWidget(m_stack);
    auto* loading = new QHBoxLayout(m_loading);
    loading->addStretch();
    loading->addWidget(new Spinner(16, m_loading));
    loading->addWidget(new QLabel(tr("正在加载动态…"), m_loading));
    loading->addStretch();
    m_stack->addWidget(m_loading);

    m_deleted = new ContentUnavailableView(tr("这条动态已删除"), AppIcon::comment, tr("这条动态已从朋友圈中移除。"),
                                           m_stack);
    m_stack->addWidget(m_deleted);
    m_unavailable = new ContentUnavailableView(tr("动态不存在或暂不可用"), AppIcon::comment,
                                               tr("这条动态可能已删除，或尚未同步到此电脑。"), m_stack);
    m_stack->addWidget(m_unavailable);
    column->addWidget(m_stack, 1);

    // Starts from the model's general actions and replaces those after which this page has to
    // update itself. Comment and delete hand their task back so the list can wait for the result;
    // the like task is dropped, and its coroutine still runs to the end.
    MomentCellActions actions = momentModelActions(model);
    actions.onLike = [this](QString id, bool liked) { runLike(id, liked); };
    actions.onComment = [this](QString id, QString text, std::optional<QString> replyTo) {
        return runComment(id, text, replyTo);
    };
    actions.onDelete = [this](QString id) { return runDelete(id); };
    actions.onOpenImage = [this](QUrl url) {
        if (const std::optional<MomentItem> item = resolvedItem())
            runOpenMedia(item->id, url);
    };
    actions.onContentChanged = [this] { raiseRevision(); };
    m_list->setActions(actions, {});
    m_list->setAllowsOwnerDeletion(allowsOwnerDeletion);

    if (model) {
        // Every change of the feed, its loading or the interaction notices may change the post.
        MomentsModel& moments = model->moments();
        // The braced list needs one common pointer type, so a signal added here must belong to the
        // same class and have the same parameters.
        for (auto signal : {&MomentsModel::momentItemsChanged, &MomentsModel::momentActivityItemsChanged,
                            &MomentsModel::momentsLoadingChanged})
            connect(&moments, signal, this, [this] {
                // The reload comes first because it sets the loading flag. In the other order a
                // post found nowhere would briefly show as unavailable before its read had begun.
                reloadCachedItem();
                refreshContent();
            });
    }
    reloadCachedItem();
    refreshContent();
}

MomentDetailView::~MomentDetailView() = default;

// Passes no back action, so the leading button closes the sheet. The page is deleted along with
// the sheet, so the returned pointer must not be used after closing.
MomentDetailView* MomentDetailView::presentSheet(AppModel* model, QString postID, bool allowsOwnerDeletion,
                                                 LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                                                 QWidget* parent)
{
    auto* sheet = new QDialog(parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(tr("动态详情"));
    sheet->resize(620, 560);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new MomentDetailView(model, std::move(postID), allowsOwnerDeletion, thumbnails, avatarStore, {}, sheet);
    layout->addWidget(page);
    // Returns at once instead of waiting for the sheet to close, which is why the sheet has to
    // live on the heap and delete itself.
    sheet->open();
    return page;
}

void MomentDetailView::setLinkActions(const MomentLinkActions& links)
{
    m_list->setLinkActions(links);
}

// Picks the post to show, or nothing. The feed's item wins over the cached copy, which only fills
// in when the feed does not hold the post.
std::optional<MomentItem> MomentDetailView::resolvedItem() const
{
    // Tested before the feed, which may still list the post just after its deletion. While nothing
    // was deleted the optional is empty and equals no id.
    if (m_deletedPostID == m_postID)
        return std::nullopt;
    if (m_model)
        for (const MomentItem& item : m_model->moments().momentItems())
            if (item.id == m_postID)
                return item;
    if (m_cachedItem && m_cachedItem->id == m_postID)
        return m_cachedItem;
    return std::nullopt;
}

// The order of the tests is the priority. A post that can be shown stays on screen while reads run
// behind it, and the loading state hides both notices until neither the copy nor the feed is being
// read.
QString MomentDetailView::shownState() const
{
    if (resolvedItem())
        return QStringLiteral("post");
    if (m_loadingCachedItem || (m_model && m_model->moments().momentsLoading()))
        return QStringLiteral("loading");
    if (m_deletedPostID == m_postID)
        return QStringLiteral("deleted");
    return QStringLiteral("unavailable");
}

void MomentDetailView::refreshContent()
{
    const QString state = shownState();
    if (state == QLatin1String("post")) {
        // Dereferencing is fine here: the state is "post" only if resolvedItem found one, and
        // nothing runs between the two calls that could change that.
        m_list->setItems({*resolvedItem()});
        m_stack->setCurrentWidget(m_scroll);
        return;
    }
    // The list is emptied as well as covered, so it keeps no cells of a post that is no longer
    // shown.
    m_list->setItems({});
    if (state == QLatin1String("loading"))
        m_stack->setCurrentWidget(m_loading);
    else if (state == QLatin1String("deleted"))
        m_stack->setCurrentWidget(m_deleted);
    else
        m_stack->setCurrentWidget(m_unavailable);
}

// Closes the top-level window around the page. With a back action that is the window of the whole
// surrounding screen, not just this page.
void MomentDetailView::dismiss()
{
    window()->close();
}

void MomentDetailView::closeInteraction()
{
    // The event handlers call this without knowing whether the constructor has reached the list
    // yet; until then the pointer is null.
    if (!m_list)
        return;
    // The shared state is closed first, so that the list finds it closed when told of the change.
    m_interaction.close();
    m_list->interactionChanged();
}

void MomentDetailView::reloadCachedItem()
{
    // The read runs even while the feed holds the post: the copy is what stays once it leaves.
    const quint64 request = ++m_request;
    // Set before the read starts, since a coroutine runs at once up to its first real wait and
    // might already clear the flag again. The old copy is kept meanwhile, so a shown post does not
    // flicker.
    m_loadingCachedItem = true;
    if (m_model)
        runReload(request);
}

// Reached after a like, after a comment whether or not it was sent, and when the list reports
// changed content.
void MomentDetailView::raiseRevision()
{
    ++m_cacheRevision;
    reloadCachedItem();
    refreshContent();
}

// Returns nothing to the page: what the refresh changes arrives through the model signals
// connected in the constructor.
QCoro::Task<void> MomentDetailView::runRefresh()
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QCoro::Task<void> refreshing = model->moments().refreshMoments();
    co_await std::move(refreshing);
}

// Reads the copy and stores it only if no newer read was started meanwhile. With reads 4 and 5
// under way, m_request is 5, so read 4 is discarded even if it ends last.
QCoro::Task<void> MomentDetailView::runReload(quint64 request)
{
    QPointer<MomentDetailView> self(this);
    QPointer<AppModel> model = m_model;
    std::optional<MomentItem> item;
    try {
        QCoro::Task<std::optional<MomentItem>> loading = model->moments().loadMomentDetail(m_postID);
        item = co_await std::move(loading);
    } catch (const OperationCancelled&) {
        co_return;
    } catch (const std::exception&) {
        // A failed read shows like a post that is not stored.
    }
    // Only the newest read writes; an older one that ends late is dropped.
    if (!self || self->m_request != request)
        co_return;
    // After a failed read the item is empty, so this also removes an earlier copy.
    self->m_cachedItem = std::move(item);
    self->m_loadingCachedItem = false;
    self->refreshContent();
    if (!model)
        co_return;
    QCoro::Task<void> reloading = model->moments().reloadMomentActivity();
    co_await std::move(reloading);
}

// The arguments are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first wait.
QCoro::Task<void> MomentDetailView::runLike(QString postID, bool liked)
{
    QPointer<MomentDetailView> self(this);
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QCoro::Task<void> liking = model->moments().setMomentLiked(postID, liked);
    co_await std::move(liking);
    if (self)
        self->raiseRevision();
}

QCoro::Task<bool> MomentDetailView::runComment(QString postID, QString text, std::optional<QString> replyTo)
{
    QPointer<MomentDetailView> self(this);
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return false;
    QCoro::Task<bool> sending = model->moments().commentOnMoment(postID, text, replyTo);
    const bool sent = co_await std::move(sending);
    if (self)
        self->raiseRevision();
    // The result still goes to the caller when the page has been closed during the sending.
    co_return sent;
}

QCoro::Task<bool> MomentDetailView::runDelete(QString postID)
{
    QPointer<MomentDetailView> self(this);
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return false;
    QCoro::Task<bool> deleting = model->moments().deleteMomentPost(postID);
    const bool deleted = co_await std::move(deleting);
    if (!deleted)
        co_return false;
    if (self) {
        // The id is recorded before the refresh, so that resolvedItem already rejects the post. It
        // also covers a read still under way, which may fill the copy again without bringing the
        // post back on screen.
        self->m_deletedPostID = postID;
        self->m_cachedItem.reset();
        self->refreshContent();
    }
    // Done even if the page is gone, as the activity belongs to the model and not to this page.
    if (model) {
        QCoro::Task<void> reloading = model->moments().reloadMomentActivity();
        co_await std::move(reloading);
    }
    co_return true;
}

QCoro::Task<void> MomentDetailView::runOpenMedia(QString postID, QUrl url)
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QCoro::Task<std::optional<MomentMediaPresentation>> opening = model->moments().openMomentMedia(postID, url);
    std::optional<MomentMediaPresentation> presentation = co_await std::move(opening);
    // The result goes to the model, so opening carries on without the page. An empty result is
    // passed on too and replaces the presentation set before.
    if (model)
        model->moments().setMomentMediaPresentation(std::move(presentation));
}

void MomentDetailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The colour is looked up at each paint, so none is stored that a palette change would leave
    // stale.
    painter.fillRect(rect(), DesignTokens::paneBackground().in(this));
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored, and start no refresh. The flag limits the others to one refresh for the life of the
// page.
void MomentDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first feed page is brought up to date once the page is on screen.
    if (!m_refreshed && !event->spontaneous()) {
        m_refreshed = true;
        runRefresh();
    }
}

void MomentDetailView::hideEvent(QHideEvent* event)
{
    // An interaction left open would otherwise still be there when the page is shown again.
    closeInteraction();
    QWidget::hideEvent(event);
}

void MomentDetailView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A switch between light and dark closes an open comment input; its draft stays.
    if (event->type() == QEvent::PaletteChange)
        closeInteraction();
}

} // namespace tessarin
