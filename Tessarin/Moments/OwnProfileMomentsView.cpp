/*
 * Shows the user's own posts in a list page and swaps in a detail page for a chosen one, both
 * inside one stacked widget. The model's change signals lead to updateList(), which filters the
 * feed and sets the list, the empty text, the footers and the refresh button from it. Refreshing
 * and paging only start work in the model; what they bring comes back through those signals. The
 * list shares m_interaction with this class, so closeCommentInput() changes that state first and
 * then tells the list.
 */
#include "Tessarin/Moments/OwnProfileMomentsView.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/HoverScrollView.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MomentDetailView.h"
#include "Tessarin/Moments/MomentModelActions.h"
#include "Tessarin/Moments/MomentsFeedList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QHideEvent>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {
namespace {

QPushButton* plainButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // The sheet has no default action: Return in a comment input must not press a button.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

OwnProfileMomentsView::OwnProfileMomentsView(AppModel* model, LocalImageThumbnailLoader* thumbnails,
                                             ProfileAvatarStore* avatarStore, QWidget* parent)
    : QDialog(parent), m_model(model), m_thumbnails(thumbnails), m_avatarStore(avatarStore)
{
    setWindowTitle(tr("我的朋友圈"));
    setFixedSize(sheetWidth, sheetHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_listPage = new QWidget(m_pages);
    auto* column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 18);
    header->setSpacing(8);
    auto* title = new QLabel(tr("我的朋友圈"), m_listPage);
    title->setFont(Typography::font(Typography::Style::headline, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    QPushButton* refresh = plainButton(tr("刷新"), m_listPage);
    m_refresh = refresh;
    connect(refresh, &QPushButton::clicked, this, &OwnProfileMomentsView::refresh);
    header->addWidget(refresh);
    // Escape reaches it as the sheet's own Escape, which closes the sheet.
    QPushButton* close = plainButton(tr("关闭"), m_listPage);
    m_close = close;
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(separatorLine());

    m_scroll = new HoverScrollView(m_listPage, tr("我的朋友圈滚动条"));
    m_scroll->setOnUserScroll([this](bool) { closeCommentInput(); });
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(22, 16, 22, 0);
    rows->setSpacing(0);
    m_empty = new QLabel(content);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 60, 0, 60);
    rows->addWidget(m_empty);
    m_list = new MomentsFeedList(model, &m_interaction, thumbnails, avatarStore, content);
    m_list->setMediaContentWidth(mediaContentWidth);
    rows->addWidget(m_list);
    m_loadMore = plainButton(tr("加载更多"), content);
    m_loadMore->setFlat(true);
    auto* loadMoreRow = new QHBoxLayout;
    loadMoreRow->setContentsMargins(18, 18, 18, 18);
    loadMoreRow->addWidget(m_loadMore, 0, Qt::AlignHCenter);
    rows->addLayout(loadMoreRow);
    connect(m_loadMore, &QPushButton::clicked, this, &OwnProfileMomentsView::loadMore);
    m_loadingFooter = new QWidget(content);
    auto* footer = new QHBoxLayout(m_loadingFooter);
    footer->setContentsMargins(18, 18, 18, 18);
    footer->addWidget(new Spinner(16, m_loadingFooter), 0, Qt::AlignHCenter);
    rows->addWidget(m_loadingFooter);
    // Takes up spare height, so that a few posts stay at the top instead of spreading out.
    rows->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);
    m_pages->addWidget(m_listPage);

    // The cells never offer deletion here: a post is deleted from its detail page.
    MomentCellActions actions = momentModelActions(model);
    m_list->setActions(actions, [this](QString postID) { selectPost(postID); });
    m_list->setAllowsOwnerDeletion(false);

    // Both signals run the same full update, which reads the items and the loading flag afresh, so
    // the order in which they arrive does not matter.
    if (model) {
        MomentsModel& moments = model->moments();
        connect(&moments, &MomentsModel::momentItemsChanged, this, &OwnProfileMomentsView::updateList);
        connect(&moments, &MomentsModel::momentsLoadingChanged, this, &OwnProfileMomentsView::updateList);
    }
    updateList();
}

OwnProfileMomentsView::~OwnProfileMomentsView() = default;

MomentDetailView* OwnProfileMomentsView::detail() const
{
    return m_detail;
}

QList<MomentItem> OwnProfileMomentsView::ownItems(const QList<MomentItem>& items)
{
    QList<MomentItem> own;
    for (const MomentItem& item : items)
        if (item.authorIsMe)
            own.append(item);
    // Sorts the filtered copy, so the model's order is untouched; times 5, 9, 5 come out as 9, 5,
    // 5 with the two fives in feed order.
    std::stable_sort(own.begin(), own.end(),
                     [](const MomentItem& a, const MomentItem& b) { return a.createdAt > b.createdAt; });
    return own;
}

// Sets the parts of the list page that depend on the model. A missing model counts as an empty
// feed at rest: the label reads 暂无动态, both footers are hidden and the refresh button stays
// enabled.
void OwnProfileMomentsView::updateList()
{
    const QList<MomentItem> all = m_model ? m_model->moments().momentItems() : QList<MomentItem>();
    const bool loading = m_model && m_model->moments().momentsLoading();
    const QList<MomentItem> own = ownItems(all);
    m_list->setItems(own);
    m_list->setVisible(!own.isEmpty());
    m_empty->setText(loading ? tr("正在加载…") : tr("暂无动态"));
    m_empty->setVisible(own.isEmpty());
    // The footer pages the whole feed: it is offered while the feed holds any post.
    m_loadingFooter->setVisible(loading);
    // With 20 posts loaded and none by the user, the empty label and this button show together,
    // since an older page may still hold one.
    m_loadMore->setVisible(!loading && !all.isEmpty());
    m_refresh->setEnabled(!loading);
}

// Builds a new detail page for each newly chosen post. The same ID again returns at once, so an
// open page is not rebuilt and keeps its state.
void OwnProfileMomentsView::selectPost(std::optional<QString> postID)
{
    if (postID == m_selectedPostID)
        return;
    m_selectedPostID = postID;
    closeCommentInput();
    if (m_detail) {
        // The back action runs inside the page's own click.
        m_pages->removeWidget(m_detail);
        // removeWidget() leaves the page a child of the stack, so it is hidden by hand. After
        // going back, m_detail still points to it until the event loop deletes it; the QPointer
        // then becomes null.
        m_detail->hide();
        m_detail->deleteLater();
    }
    if (!postID) {
        m_pages->setCurrentWidget(m_listPage);
        return;
    }
    auto* detail =
        new MomentDetailView(m_model, *postID, true, m_thumbnails, m_avatarStore, [this] { selectPost(std::nullopt); }, m_pages);
    detail->list()->setMediaContentWidth(mediaContentWidth);
    detail->setLinkActions(m_links);
    m_detail = detail;
    m_pages->addWidget(detail);
    m_pages->setCurrentWidget(detail);
}

void OwnProfileMomentsView::setLinkActions(MomentLinkActions links)
{
    m_links = std::move(links);
    m_list->setLinkActions(m_links);
    if (m_detail)
        m_detail->setLinkActions(m_links);
}

void OwnProfileMomentsView::refresh()
{
    runRefresh();
}

void OwnProfileMomentsView::loadMore()
{
    runLoadMore();
}

// Nothing of the sheet is used after the await, so this coroutine does not need the sheet to
// outlive the refresh; runLoadMore() follows the same pattern.
QCoro::Task<void> OwnProfileMomentsView::runRefresh()
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QCoro::Task<void> refreshing = model->moments().refreshMoments();
    co_await std::move(refreshing);
}

QCoro::Task<void> OwnProfileMomentsView::runLoadMore()
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QCoro::Task<void> loading = model->moments().loadMoreMoments();
    co_await std::move(loading);
}

void OwnProfileMomentsView::closeCommentInput()
{
    m_interaction.close();
    m_list->interactionChanged();
}

// Refreshes once per opening. Spontaneous events come from the window system, such as restoring a
// minimised window, and do not count as an opening.
void OwnProfileMomentsView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_refreshedOnShow && !event->spontaneous()) {
        m_refreshedOnShow = true;
        refresh();
    }
}

void OwnProfileMomentsView::hideEvent(QHideEvent* event)
{
    // Runs for every hide, minimising included, while the flag below is reset only when the
    // program hides the sheet, so that the next opening refreshes again.
    closeCommentInput();
    if (!event->spontaneous())
        m_refreshedOnShow = false;
    QDialog::hideEvent(event);
}

// m_list is null until the constructor has built the list, so an event that arrives earlier is
// only passed to the base class.
void OwnProfileMomentsView::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A switch between light and dark closes an open comment input; its draft stays.
    if (event->type() == QEvent::PaletteChange && m_list)
        closeCommentInput();
}

void OwnProfileMomentsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::pageBackground().in(this));
}

} // namespace tessarin
