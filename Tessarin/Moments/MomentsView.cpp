/*
 * Builds the scrolling moments page and keeps its cover, post list, footers and overlaid top bar
 * in step with a handful of state fields. Setters store what the host passes and then call
 * updateStates for what shows below the cover and updateTopBar for the bar; user actions go back
 * out through the callbacks in m_actions. The list holds a pointer to m_interaction, so closing a
 * menu or comment input means changing that state and then telling the list. Scrolling drives
 * three things: paging near the end, the bar's clear or solid form, and the report that a
 * requested post has come into view.
 */
#include "Tessarin/Moments/MomentsView.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/CompactBackButton.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/HoverScrollView.h"
#include "Tessarin/Design/MomentPopupPlacement.h"
#include "Tessarin/Design/ProminentButton.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/MomentActivityPopover.h"
#include "Tessarin/Moments/MomentsCoverHeader.h"
#include "Tessarin/Moments/MomentsFeedList.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {
namespace {

// The stretches on both sides keep the spinner and text centred at any row width. The row carries
// the text as its accessible name, so the busy state can be read out without looking at the child
// widgets.
QWidget* progressRow(const QString& text, int padding, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(8);
    layout->addStretch();
    layout->addWidget(new Spinner(16, row));
    auto* label = new QLabel(text, row);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
    layout->addStretch();
    row->setAccessibleName(text);
    return row;
}

QToolButton* barButton(const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(20, 20));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

// This size serves both the drawn pixmap and the activity button's icon size. The two must agree,
// or the button would scale the picture down.
constexpr int activityIconWidth = 36;
constexpr int activityIconHeight = 32;

// The bell with the unread dot at its top-trailing corner.
QPixmap activityIcon(const QColor& color, bool unread)
{
    const qreal ratio = qApp->devicePixelRatio();
    // The pixmap is allocated in device pixels but drawn in logical ones: at a ratio of 2 it holds
    // 72 by 64 pixels while the coordinates below still run over 36 by 32.
    QPixmap pixmap(QSize(activityIconWidth, activityIconHeight) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centring the 19-point bell puts its corner at (8.5, 6.5).
    AppIconView::paint(painter, QRectF((activityIconWidth - 19) / 2.0, (activityIconHeight - 19) / 2.0, 19, 19),
                       AppIcon::bell, AppIconVariant::filled, color);
    if (unread) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignTokens::alertRed().light);
        // The dot's left edge is 36 - 6 - 8 = 22, which leaves 6 points free at the right.
        painter.drawEllipse(QRectF(activityIconWidth - 6 - 8, 4, 8, 8));
    }
    return pixmap;
}

// Comparing two of these sets ignores order and repeated ids, so setItems notices only posts that
// were added or removed.
QSet<QString> idsOf(const QList<MomentItem>& items)
{
    QSet<QString> ids;
    for (const MomentItem& item : items)
        ids.insert(item.id);
    return ids;
}

} // namespace

MomentsView::MomentsView(AppModel* model, LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                         QWidget* parent)
    : QWidget(parent), m_model(model), m_thumbnails(thumbnails), m_avatarStore(avatarStore), m_coverAnimation(new QVariantAnimation(this))
{
    // The page must be able to take keyboard focus itself for Escape to reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new HoverScrollView(this, tr("朋友圈滚动条"));
    m_scroll->setIndicatorTopInset(topBarHeight);
    outer->addWidget(m_scroll);

    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    setTokenColor(content, QPalette::Window, DesignTokens::pageBackground(), this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The list is created before the header, but the order on the page comes from the addWidget
    // calls below, which put the header first.
    m_list = new MomentsFeedList(model, &m_interaction, thumbnails, avatarStore, content);
    m_header = new MomentsCoverHeader(new ConversationAvatarSource(model, avatarStore, this), content);
    m_header->setCoverHeight(coverHeight);
    connect(m_header, &QAbstractButton::clicked, this, &MomentsView::toggleCover);
    connect(m_header, &MomentsCoverHeader::changeCoverRequested, this, [this] {
        if (m_actions.onChooseCover)
            m_actions.onChooseCover();
    });
    column->addWidget(m_header);
    m_coverAnimation->setDuration(300);
    m_coverAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // The animation never touches m_coverExpanded; it only feeds heights to the header. Code that
    // needs the final height uses currentCoverHeight, not the header's passing value.
    connect(m_coverAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_header->setCoverHeight(value.toInt()); });

    m_emptyState = new QWidget(content);
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(48, 48, 48, 48);
    empty->setSpacing(14);
    auto* emptyText = new QLabel(tr("还没有动态"), m_emptyState);
    emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyText);
    m_emptyPublish = new QPushButton(tr("发表朋友圈"), m_emptyState);
    ProminentButton::tint(m_emptyPublish, DesignTokens::brandGreen().in(this));
    m_emptyPublish->setCursor(Qt::PointingHandCursor);
    empty->addWidget(m_emptyPublish, 0, Qt::AlignHCenter);
    connect(m_emptyPublish, &QPushButton::clicked, this, [this] {
        if (m_actions.onCompose)
            m_actions.onCompose();
    });
    column->addWidget(m_emptyState);

    m_loadingState = progressRow(tr("正在加载朋友圈…"), 48, content);
    column->addWidget(m_loadingState);
    column->addWidget(m_list);

    m_loadMore = new QPushButton(tr("加载更多"), content);
    m_loadMore->setFlat(true);
    m_loadMore->setCursor(Qt::PointingHandCursor);
    m_loadMore->setForegroundRole(QPalette::PlaceholderText);
    m_loadMore->setAccessibleName(tr("加载更早的朋友圈动态"));
    m_loadMore->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 20px; }"));
    // The button forces the request, so the reader can ask again for a page that was already asked
    // for but brought no older posts.
    connect(m_loadMore, &QPushButton::clicked, this, [this] { loadMore(true); });
    column->addWidget(m_loadMore, 0, Qt::AlignHCenter);
    m_loadingFooter = progressRow(tr("正在加载更多…"), 16, content);
    column->addWidget(m_loadingFooter);
    column->addStretch(1);
    m_scroll->setWidget(content);

    // Near the end this may fire many times, so paging is not forced here: loadMore lets one
    // request through for each oldest post.
    m_scroll->setOnUserScroll([this](bool nearEnd) {
        closeInteraction();
        if (nearEnd)
            loadMore(false);
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &MomentsView::updateHeaderButtons);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { reportActivityInView(); });

    // The top bar lies over the cover.
    m_topBar = new QWidget(this);
    // The bar is a child of the view and not part of its layout, which lets it overlap the scroll
    // view. layoutTopBar therefore has to place it by hand.
    m_topBar->setAutoFillBackground(false);
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(16, 0, 25, 0);
    bar->setSpacing(10);
    m_back = new CompactBackButton(tr("返回发现"), m_topBar);
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onBack)
            m_actions.onBack();
    });
    bar->addWidget(m_back);
    bar->addStretch(1);
    // The title is centred on the whole bar, under its buttons.
    m_title = new QLabel(tr("朋友圈"), m_topBar);
    m_title->setFont(Typography::font(Typography::Style::headline, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    // The label spans the whole bar, so it must let the mouse through. The back button was created
    // before it, hence the lowering below, which keeps the title beneath that button as well.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->lower();
    m_refresh = barButton(tr("刷新朋友圈"), m_topBar);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_loading)
            return;
        closeInteraction();
        // Forgetting the asked page lets scrolling request it again even if the refreshed feed
        // ends at the same oldest post.
        m_requestedPage.reset();
        if (m_actions.onRefresh)
            m_actions.onRefresh();
    });
    bar->addWidget(m_refresh);
    m_activity = barButton(tr("全部互动消息"), m_topBar);
    m_activity->setIconSize(QSize(activityIconWidth, activityIconHeight));
    connect(m_activity, &QToolButton::clicked, this, &MomentsView::showActivity);
    bar->addWidget(m_activity);
    m_publish = barButton(tr("发表朋友圈"), m_topBar);
    connect(m_publish, &QToolButton::clicked, this, [this] {
        if (m_actions.onCompose)
            m_actions.onCompose();
    });
    bar->addWidget(m_publish);

    // Both calls read nearly every child widget, so they have to stay after the last one is
    // created. They also set the first visibility of the states and draw the first icons.
    updateStates();
    updateTopBar();
}

MomentsView::~MomentsView() = default;

// Replaces only the back callback. A later setActions overwrites it with its own onBack, so call
// this afterwards or fill in that field there.
void MomentsView::setBackAction(std::function<void()> onBack)
{
    m_actions.onBack = std::move(onBack);
    updateTopBar();
}

// Replaces the whole set, including any callback given to setBackAction. The list receives its own
// copy of the cell actions and the detail link, so changing m_actions elsewhere would not reach
// the cells.
void MomentsView::setActions(Actions actions)
{
    m_actions = std::move(actions);
    m_list->setActions(m_actions.cell, m_actions.onOpenDetail);
    updateTopBar();
}

// The id tie-break makes the order independent of how the host sorted the posts. Ids compare as
// text: at equal times "9" comes before "10".
QList<MomentItem> MomentsView::displayOrder(QList<MomentItem> items)
{
    std::stable_sort(items.begin(), items.end(), [](const MomentItem& a, const MomentItem& b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt > b.createdAt;
        return a.id > b.id;
    });
    return items;
}

// Uses the reverse of displayOrder's comparison, so the cursor is the last post on the page. For
// posts at 10:00 "a", 09:00 "c" and 09:00 "b" it is 09:00 "b". An empty list has no cursor, which
// makes loadMore do nothing.
std::optional<MomentsView::PageCursor> MomentsView::pageCursor(const QList<MomentItem>& items)
{
    const auto oldest = std::min_element(items.begin(), items.end(), [](const MomentItem& a, const MomentItem& b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt < b.createdAt;
        return a.id < b.id;
    });
    if (oldest == items.end())
        return std::nullopt;
    return PageCursor{oldest->createdAt, oldest->id};
}

// Takes 100 off the page width and keeps the rest between 0 and 660: a width of 500 gives 400, 900
// gives 660 and 80 gives 0.
double MomentsView::mediaContentWidth(double pageWidth)
{
    return std::clamp(pageWidth - 100, 0.0, 660.0);
}

void MomentsView::setItems(const QList<MomentItem>& items)
{
    // This has to be compared before m_items is overwritten. When only the contents of posts
    // change, the ids stay equal and an open menu or comment input is left alone.
    const bool idsChanged = idsOf(items) != idsOf(m_items);
    m_items = items;
    if (idsChanged) {
        const QSet<QString> ids = idsOf(items);
        // An open menu or comment input whose post left the page closes; drafts stay.
        if ((m_interaction.openPostID && !ids.contains(*m_interaction.openPostID)) ||
            (m_interaction.commentTarget && !ids.contains(m_interaction.commentTarget->postID)))
            m_interaction.close();
    }
    m_list->setItems(displayOrder(items));
    // The list must be made visible before the report below, which gives up while the list is
    // hidden.
    updateStates();
    reportActivityInView();
}

// The end of a load leaves m_requestedPage as it is. If no older post arrived, the cursor is
// unchanged and scrolling does not ask again; the button or a refresh still can.
void MomentsView::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    updateStates();
    updateTopBar();
}

// The user is stored before canChangeCover is asked, since that reads m_profileUserID. A changed
// name for the same user leaves an expanded cover open.
void MomentsView::setProfile(const QString& name, std::optional<UserID> userID)
{
    const bool newUser = userID != m_profileUserID;
    m_profileUserID = userID;
    m_header->setProfile(name, userID);
    m_header->setCanChangeCover(canChangeCover());
    if (newUser)
        setCoverExpanded(false);
}

// Without a model or a signed-in identity the second argument is empty, and the header class
// decides what that means.
bool MomentsView::canChangeCover() const
{
    std::optional<UserID> signedIn;
    if (m_model && m_model->identity())
        signedIn = m_model->identity()->userID;
    return MomentsCoverHeader::canChangeCover(m_profileUserID, signedIn);
}

void MomentsView::setCoverImage(const QImage& image)
{
    m_header->setCoverImage(image);
    setCoverExpanded(false);
}

// Without a picture a click never expands the cover; it asks the host for one, and only when the
// profile shown may change its cover.
void MomentsView::toggleCover()
{
    if (m_header->coverImage().isNull()) {
        if (canChangeCover() && m_actions.onChooseCover)
            m_actions.onChooseCover();
        return;
    }
    setCoverExpanded(!m_coverExpanded);
}

// The product is cut to a whole number: a page 801 high gives 656.82, so 656. A page 300 high
// gives 246, and the normal 255 wins.
int MomentsView::coverHeightFor(bool expanded, int pageHeight)
{
    return expanded ? std::max(coverHeight, int(0.82 * pageHeight)) : coverHeight;
}

// The new state is stored first because updateCoverHeight and updateTopBar both read it. Focus is
// set or dropped even when the state is unchanged; the scrolling, animation and bar update run
// only on a real change.
void MomentsView::setCoverExpanded(bool expanded)
{
    const bool changed = expanded != m_coverExpanded;
    m_coverExpanded = expanded;
    m_header->setExpanded(expanded);
    // Expanding gives the cover keyboard focus; collapsing, for whatever reason, drops it.
    if (expanded)
        m_header->setFocus(Qt::OtherFocusReason);
    else
        m_header->clearFocus();
    if (!changed)
        return;
    // The cover sits at the top of the scrolled content, so a scrolled page would show only its
    // lower part.
    if (expanded)
        m_scroll->verticalScrollBar()->setValue(0);
    updateCoverHeight(true);
    updateTopBar();
}

// Stopping first keeps a running animation from overwriting the new height. A new one starts at
// the header's present height, so reversing halfway continues from there without a jump. A hidden
// page takes the height at once.
void MomentsView::updateCoverHeight(bool animated)
{
    const int target = currentCoverHeight();
    m_coverAnimation->stop();
    if (!animated || !isVisible() || m_header->coverHeight() == target) {
        m_header->setCoverHeight(target);
    } else {
        m_coverAnimation->setStartValue(m_header->coverHeight());
        m_coverAnimation->setEndValue(target);
        m_coverAnimation->start();
    }
    updateHeaderButtons();
}

// Tests the target cover height, not the animated one, so the bar changes form once per toggle.
// With the collapsed cover the limit is 255 - 52 = 203: at scroll value 202 the bar is clear, at
// 203 it is solid. The early return spares redrawing the icons at every scroll step.
void MomentsView::updateHeaderButtons()
{
    // The bar keeps its clear form while at least its own height of cover lies under it.
    const bool pastCover = currentCoverHeight() - topBarHeight <= m_scroll->verticalScrollBar()->value();
    if (m_headerButtonsVisible == !pastCover)
        return;
    m_headerButtonsVisible = !pastCover;
    updateTopBar();
}

// Both opening and closing the composer close the page's menu and comment input.
void MomentsView::setComposing(bool composing)
{
    if (composing == m_composing)
        return;
    m_composing = composing;
    closeInteraction();
}

// The list only points to this state and cannot see it change, so the two calls belong together.
void MomentsView::closeInteraction()
{
    m_interaction.close();
    m_list->interactionChanged();
}

// A running load blocks even a forced call. While the oldest post stays the same, unforced calls
// after the first return early; once older posts arrive the cursor moves and the next one passes.
void MomentsView::loadMore(bool force)
{
    const std::optional<PageCursor> cursor = pageCursor(m_items);
    if (m_loading || !cursor)
        return;
    if (!force && m_requestedPage == cursor)
        return;
    closeInteraction();
    // Recorded before the callback, so a scroll event raised while the host handles it does not
    // ask twice.
    m_requestedPage = cursor;
    if (m_actions.onLoadMore)
        m_actions.onLoadMore();
}

void MomentsView::refreshToTop()
{
    closeInteraction();
    // A pending activity request is dropped at once; otherwise showing the page could scroll back
    // down to its post.
    m_activityRequest.reset();
    // Only the newest call acts: after two calls in one turn the first timer holds 1, finds 2 and
    // returns.
    const quint64 request = ++m_topRequest;
    // One turn of the event loop first, so the list has laid out the refreshed posts.
    QTimer::singleShot(0, this, [this, request] {
        if (request != m_topRequest)
            return;
        m_requestedPage.reset();
        m_scroll->verticalScrollBar()->setValue(0);
    });
}

void MomentsView::setUnreadActivityCount(int count)
{
    if (count == m_unreadActivityCount)
        return;
    m_unreadActivityCount = count;
    updateTopBar();
}

void MomentsView::setLocatingActivity(bool locating)
{
    if (locating == m_locatingActivity)
        return;
    m_locatingActivity = locating;
    updateTopBar();
}

// Defined here because reading the QPointer needs the complete popover class, which the header
// only declares. The result is null once the popover has been deleted.
MomentActivityPopover* MomentsView::activityPopover() const
{
    return m_activityPopover;
}

// Does nothing while a popover exists. Closing deletes it, which clears the QPointer and lets the
// button open a new one.
void MomentsView::showActivity()
{
    if (m_locatingActivity || m_activityPopover)
        return;
    auto* popover = new MomentActivityPopover(m_model, m_thumbnails, m_avatarStore, [this](PostID postID) {
        // The popover closes before the host acts on the choice.
        if (m_activityPopover)
            m_activityPopover->close();
        if (m_actions.onOpenActivity)
            m_actions.onOpenActivity(postID);
    }, this);
    popover->setWindowFlags(Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    m_activityPopover = popover;
    // The button's rectangle is turned into global coordinates because a popup is a window of its
    // own, placed on the screen and not inside this view.
    popover->move(momentPopupPosition(popover->size(), QRect(m_activity->mapToGlobal(QPoint(0, 0)), m_activity->size()),
                                      m_activity->screen(), 4, window()->geometry()));
    popover->show();
}

// An unlisted post returns false before anything changes, so an open menu stays open.
bool MomentsView::scrollToPost(const QString& postID)
{
    if (!m_list->rowRect(postID).isValid())
        return false;
    closeInteraction();
    // The rows the scroll brings into view take their real heights, which may move the post
    // from its estimated place: it is scrolled to again until it is where it was asked.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // With the list at 255 and a row top of 1000 the target is 255 + 1000 - 52 = 1203, which puts
    // the row just below the bar. For a post near the end the scroll bar stops at its maximum and
    // never equals the target, so the limit of four rounds ends the loop.
    for (int round = 0; round < 4; ++round) {
        const int target = std::max(m_list->y() + m_list->rowRect(postID).top() - topBarHeight, 0);
        if (bar->value() == target)
            break;
        bar->setValue(target);
    }
    return true;
}

// The old request is cleared first so that the scrolling here cannot report it. The explicit
// report at the end covers a post already in place, where no scroll value changes and no signal
// comes.
void MomentsView::setActivityScrollRequest(const MomentFeedScrollRequest& request)
{
    m_activityRequest.reset();
    if (!scrollToPost(request.postID))
        return;
    m_activityRequest = request;
    reportActivityInView();
}

// Called after scrolling, resizing, new items and showing, since each may bring the post into
// view. If the list is hidden or the row is missing, the request stays pending for a later call.
void MomentsView::reportActivityInView()
{
    if (!m_activityRequest || !m_list->isVisible())
        return;
    const QRect row = m_list->rowRect(m_activityRequest->postID);
    if (!row.isValid())
        return;
    // On screen means at least half of the row's top strip shows in the scroll view.
    constexpr int stripHeight = 24;
    const QRect strip(m_list->mapTo(m_scroll->viewport(), row.topLeft()), QSize(row.width(), stripHeight));
    // The strip is 24 high, so 12 visible points are enough and 11 are not.
    if (strip.intersected(m_scroll->viewport()->rect()).height() * 2 < stripHeight)
        return;
    // The request is copied and cleared before the callback, so it is reported once and the host
    // may set a new one from inside it.
    const MomentFeedScrollRequest located = *m_activityRequest;
    m_activityRequest.reset();
    if (m_actions.onActivityLocated)
        m_actions.onActivityLocated(located);
}

// Posts take precedence over loading: a refresh keeps the present posts on screen and shows the
// footer spinner instead of the full loading state.
QString MomentsView::contentState() const
{
    if (!m_items.isEmpty())
        return QStringLiteral("posts");
    return m_loading ? QStringLiteral("loading") : QStringLiteral("empty");
}

bool MomentsView::showsLoadingFooter() const
{
    return !m_items.isEmpty() && m_loading;
}

// Exactly one of the empty state, the loading state and the list is shown. With posts, the button
// and the footer spinner take turns depending on m_loading.
void MomentsView::updateStates()
{
    const QString state = contentState();
    m_emptyState->setVisible(state == QLatin1String("empty"));
    m_loadingState->setVisible(state == QLatin1String("loading"));
    m_list->setVisible(state == QLatin1String("posts"));
    m_loadMore->setVisible(state == QLatin1String("posts") && !m_loading);
    m_loadingFooter->setVisible(showsLoadingFooter());
}

// Derives the whole bar from the current fields, so it can be called after any change, in any
// order. It sets palettes on the back button and the bar but not on the view, so it does not
// trigger the view's own changeEvent again.
void MomentsView::updateTopBar()
{
    // The expanded cover takes the whole top; the bar comes back when it collapses.
    m_topBar->setVisible(!m_coverExpanded);
    m_back->setVisible(bool(m_actions.onBack));
    m_refresh->setEnabled(!m_loading);
    const bool overCover = m_headerButtonsVisible;
    const Appearance appearance = DesignTokens::appearanceOf(this);
    const QColor foreground = overCover ? QColor(Qt::white) : DesignTokens::primaryLabel().resolve(appearance);
    // The icons are drawn in a fixed colour and do not follow the palette, so they are fetched
    // again whenever the bar's form or the appearance changes.
    m_refresh->setIcon(AppIconImageCache::shared().pixmap(AppIcon::refresh, AppIconVariant::outline, 20, foreground));
    m_publish->setIcon(AppIconImageCache::shared().pixmap(AppIcon::camera, AppIconVariant::filled, 19, foreground));
    m_activity->setIcon(activityIcon(foreground, m_unreadActivityCount >= 1));
    m_activity->setAccessibleName(m_unreadActivityCount >= 1 ? tr("全部互动消息，有未读") : tr("全部互动消息"));
    m_activity->setEnabled(!m_locatingActivity);
    QPalette palette = m_back->palette();
    palette.setColor(QPalette::ButtonText, foreground);
    palette.setColor(QPalette::WindowText, foreground);
    m_back->setPalette(palette);
    // Over the cover the bar is clear and the title hidden; past it, a solid bar with the title.
    m_title->setVisible(!overCover);
    m_topBar->setAutoFillBackground(!overCover);
    QPalette barPalette = m_topBar->palette();
    barPalette.setColor(QPalette::Window, appearance == Appearance::dark ? QColor::fromRgbF(0.11f, 0.11f, 0.11f)
                                                                          : QColor::fromRgbF(0.92f, 0.92f, 0.92f));
    m_topBar->setPalette(barPalette);
    layoutTopBar();
}

// Raising the bar keeps it above the scroll view, which fills the same area.
void MomentsView::layoutTopBar()
{
    m_topBar->setGeometry(0, 0, width(), topBarHeight);
    m_title->setGeometry(0, 0, width(), topBarHeight);
    m_topBar->raise();
}

void MomentsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_list->setMediaContentWidth(mediaContentWidth(width()));
    // Only the expanded height depends on the page height. A running animation is left to finish
    // rather than being cut short by a jump.
    if (m_coverExpanded && m_coverAnimation->state() != QAbstractAnimation::Running)
        updateCoverHeight(false);
    layoutTopBar();
    closeInteraction();
    reportActivityInView();
}

void MomentsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        closeInteraction();
        updateTopBar();
    }
}

// One press both closes the menu or input and collapses the cover. Escape stops here even when
// there was nothing to close; other keys go on to the base class.
void MomentsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closeInteraction();
        if (m_coverExpanded)
            setCoverExpanded(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

// A request made while the page was hidden is still stored at this point, because
// reportActivityInView does nothing until the list is visible.
void MomentsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A request made while hidden scrolled a page without its layout: scroll again once shown.
    QTimer::singleShot(0, this, [this] {
        if (m_activityRequest && scrollToPost(m_activityRequest->postID))
            reportActivityInView();
    });
}

// Leaving the page closes its menu and comment input, so they are not open when it is shown again.
void MomentsView::hideEvent(QHideEvent* event)
{
    closeInteraction();
    QWidget::hideEvent(event);
}

} // namespace tessarin
