/*
 * Shows many posts in one widget by keeping a rectangle per post and asking cell objects to
 * measure, paint and answer hits. Changes funnel into relayout(): callers mark what changed,
 * placeRows() rebuilds the rectangles from old heights, fresh layouts or estimates, and
 * layOutRowsNearView() measures what is close to the view while shifting the scroll bar so that an
 * anchor stays put. Scrolling, moving and viewport resizing take the shorter way through
 * layOutRowsNearViewNow(). m_placing guards both ways against the resizes and scroll signals they
 * set off themselves. The overlay is refreshed after the rows, since it reads their finished
 * rectangles.
 */
#include "Tessarin/Moments/MomentsFeedList.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Design/SettledLayouts.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCellController.h"
#include "Tessarin/Moments/MomentCellEstimator.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Moments/MomentImageCache.h"
#include "Tessarin/Moments/MomentInteractionDismissal.h"
#include "Tessarin/Moments/MomentsFeedAccessible.h"
#include "Tessarin/Moments/MomentsFeedInteractionOverlay.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolTip>

#include <algorithm>

namespace tessarin {

MomentsFeedList::MomentsFeedList(AppModel* model, MacMomentInteractionState* interaction,
                                 LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_interaction(interaction),
      m_avatars(new ConversationAvatarSource(model, avatarStore, this)),
      m_images(new MomentImageCache(thumbnails, this)),
      m_overlay(new MomentsFeedInteractionOverlay(this, interaction))
{
    setMouseTracking(true);
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A static initialiser runs once per process, so the factory is installed once however many
    // lists are made.
    static const bool accessibleCards = [] {
        QAccessible::installFactory(&momentsFeedAccessible);
        return true;
    }();
    Q_UNUSED(accessibleCards);
    // A newly arrived avatar or picture only repaints; no row is measured again for it.
    connect(m_avatars, &ConversationAvatarSource::changed, this, qOverload<>(&QWidget::update));
    connect(m_images, &MomentImageCache::changed, this, qOverload<>(&QWidget::update));

    // Tells the dismissal whether a point lies on some post's more button. The point is in list
    // coordinates, while the cell's hit test wants it relative to the row's corner.
    m_overlay->dismissal()->setTriggerTest([this](QPoint point) {
        const std::optional<Row> row = rowAt(point);
        if (!row)
            return false;
        const MomentCell* target = cell(row->postID);
        return target && target->hitTest(point - row->rect.topLeft(), row->rect.width()).target ==
                             MomentCell::Target::moreButton;
    });
    // The state is already closed when this arrives, so the rows are placed without the menu or
    // input before the page hears of it.
    connect(m_overlay, &MomentsFeedInteractionOverlay::dismissed, this, [this] {
        interactionChanged();
        emit cellInteractionChanged();
    });
    // Once the page has laid out the taller row.
    connect(m_overlay, &MomentsFeedInteractionOverlay::commentBarOpened, this, &MomentsFeedList::revealCommentBar,
            Qt::QueuedConnection);
}

MomentsFeedList::~MomentsFeedList() = default;

MomentCommentBar* MomentsFeedList::commentBar() const
{
    return m_overlay->commentBar();
}

MomentInteractionDismissal* MomentsFeedList::dismissal() const
{
    return m_overlay->dismissal();
}

// Makes a cell with the list's current settings but no post. setItems() gives it the post first
// and its actions second, because the detail action is bound to the post's id.
MomentCell* MomentsFeedList::makeCell()
{
    auto* made = new MomentCell(m_model, m_interaction, this, this);
    made->setImageSources(m_avatars, m_images);
    made->setMediaContentWidth(m_mediaContentWidth);
    made->setAllowsOwnerDeletion(m_allowsOwnerDeletion);
    // The id and the row are looked up at each call, so the answer stays right after scrolling or
    // a new layout; a cell without a row gives an empty rectangle.
    made->setScreenBounds([this, made] {
        const QRect row = rowRect(made->item().id);
        return row.isValid() ? QRect(mapToGlobal(row.topLeft()), row.size()) : QRect();
    });
    connect(made, &MomentCell::changed, this, [this, made] {
        markChanged(made->item().id);
        relayout();
    });
    // Takes the anchor from the layout as it stands at this signal; the next placeRows() uses it
    // up.
    connect(made, &MomentCell::remeasuring, this, [this, made] { holdCommentAnchor(made->item().id); });
    connect(made, &MomentCell::interactionChanged, this, [this] {
        interactionChanged();
        emit cellInteractionChanged();
    });
    return made;
}

void MomentsFeedList::applyActions(MomentCell* target)
{
    // A copy per cell: the shared actions stay free of any one post's id.
    MomentCellActions actions = m_actions;
    if (m_openDetail) {
        const QString postID = target->item().id;
        actions.onOpenDetail = [open = m_openDetail, postID] { open(postID); };
    }
    target->setActions(std::move(actions));
}

void MomentsFeedList::setActions(MomentCellActions actions, std::function<void(QString)> openDetail)
{
    m_actions = std::move(actions);
    m_openDetail = std::move(openDetail);
    for (MomentCell* each : std::as_const(m_cells))
        applyActions(each);
    // Every row loses its known height here, so relayout() starts from estimates and measures
    // again near the view.
    m_allChanged = true;
    relayout();
}

// Hands out the new actions without a relayout, so the rows keep their heights.
void MomentsFeedList::setLinkActions(const MomentLinkActions& links)
{
    m_actions.onOpenLink = links.open;
    m_actions.usesDefaultBrowser = links.usesDefaultBrowser;
    for (MomentCell* each : std::as_const(m_cells))
        applyActions(each);
}

// Reuses the cell of each post that stays, which keeps that cell's own state. Cells are taken out
// of m_cells one by one, so what remains there at the end belongs to posts that left.
void MomentsFeedList::setItems(const QList<MomentItem>& items)
{
    QHash<QString, MomentCell*> kept;
    const QStringList before = std::exchange(m_order, {});
    for (const MomentItem& item : items) {
        // A repeated id is skipped and the first one wins: ids a, b, a give two rows.
        if (kept.contains(item.id))
            continue;
        MomentCell* target = m_cells.take(item.id);
        const bool made = !target;
        if (made)
            target = makeCell();
        else if (!(target->item() == item))
            markChanged(item.id);
        {
            // A change signal from setItem() would start a relayout now, while m_order already
            // names posts whose cells are still in `kept` and cannot be found in m_cells.
            const QSignalBlocker quiet(target);
            target->setItem(item);
        }
        if (made)
            applyActions(target);
        kept.insert(item.id, target);
        m_order.append(item.id);
    }
    // The cells of posts that left the list; a send or deletion they started ends harmlessly.
    for (MomentCell* gone : std::as_const(m_cells))
        gone->deleteLater();
    m_cells = kept;
    // A different order counts too, not just added or removed posts. The flag stays set until
    // placeRows() clears it, so it survives a relayout that had to be put off.
    m_postsReplaced = m_postsReplaced || m_order != before;
    relayout();
}

void MomentsFeedList::setMediaContentWidth(double width)
{
    // Repeated calls with the same width cost nothing; otherwise every row would go back to an
    // estimate.
    if (width == m_mediaContentWidth)
        return;
    m_mediaContentWidth = width;
    for (MomentCell* each : std::as_const(m_cells))
        each->setMediaContentWidth(width);
    m_allChanged = true;
    relayout();
}

void MomentsFeedList::setAllowsOwnerDeletion(bool allows)
{
    m_allowsOwnerDeletion = allows;
    for (MomentCell* each : std::as_const(m_cells))
        each->setAllowsOwnerDeletion(allows);
    m_allChanged = true;
    relayout();
}

void MomentsFeedList::interactionChanged()
{
    // Only the posts whose menu or input opened or closed change their shapes.
    QStringList opened;
    if (m_interaction->openPostID)
        opened.append(*m_interaction->openPostID);
    if (m_interaction->commentTarget)
        opened.append(m_interaction->commentTarget->postID);
    // The posts noted last time are marked as well, so a row whose menu or input closed gives its
    // extra height back. When the menu goes from post a to post b, both are marked.
    for (const QString& postID : std::as_const(m_interactionPosts) + opened)
        markChanged(postID);
    m_interactionPosts = opened;
    relayout();
}

void MomentsFeedList::markChanged(const QString& postID)
{
    m_changed.insert(postID);
}

bool MomentsFeedList::isRowLaidOut(const QString& postID) const
{
    for (const Row& row : m_rows)
        if (row.postID == postID)
            return row.laidOut;
    return false;
}

QRect MomentsFeedList::rowRect(const QString& postID) const
{
    for (const Row& row : m_rows)
        if (row.postID == postID)
            return row.rect;
    return {};
}

// Places the rows and then refreshes what depends on them. A call that arrives while rows are
// being placed only asks for another pass, which keeps it from rebuilding m_rows under a running
// loop.
void MomentsFeedList::relayout()
{
    // The list's own new height comes back here through the scroll area's layout.
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    {
        const QScopedValueRollback placing(m_placing, true);
        // A new width found while the rows were placed (a scroll bar that came or went).
        for (int pass = 0; pass < 4; ++pass) {
            m_placeAgain = false;
            placeRows();
            if (!m_placeAgain)
                break;
        }
    }
    m_overlay->refresh();
    update();
}

// Rebuilds m_rows in display order. Everything read from the old rows, the anchor and the previous
// heights, has to be taken before they are cleared.
void MomentsFeedList::placeRows()
{
    // A list 1000 wide gives rows of 760 starting at 120; one 500 wide gives rows of 500 starting
    // at 0.
    const int cellWidth = std::min(width(), maximumCellWidth);
    const int left = (width() - cellWidth) / 2;
    // What is read stays where it is: taken before any row changes its height. When posts came
    // or went, the post under a reader down the feed stays too (a refresh moved it by the new
    // posts' height); a reader at the top of the feed keeps the offset and sees the new posts.
    std::optional<ViewAnchor> anchor = std::exchange(m_commentAnchor, std::nullopt);
    const std::optional<ViewAnchor> reading = rowAnchor();
    const std::optional<QRect> view = viewRect();
    // True only when the view starts below the list's top and the post being read is still listed;
    // otherwise there is nothing to hold on to after a replacement.
    const bool readingDownTheFeed = reading && view && view->top() > 0 && m_cells.contains(reading->postID);
    if (!anchor && !m_postsReplaced)
        anchor = reading;
    QHash<QString, Row> before;
    before.reserve(m_rows.size());
    for (const Row& row : std::as_const(m_rows))
        before.insert(row.postID, row);
    // Both marks are taken and cleared before any cell is measured, so a mark set during this pass
    // is kept for the next one.
    const bool allChanged = std::exchange(m_allChanged, false);
    const QSet<QString> changed = std::exchange(m_changed, {});
    std::optional<MomentCellEstimator> estimator;
    m_rows.clear();
    m_rows.reserve(m_order.size());
    int y = 0;
    for (const QString& postID : std::as_const(m_order)) {
        const MomentCell* target = m_cells.value(postID);
        const auto known = before.constFind(postID);
        const bool sameWidth = known != before.cend() && known->rect.width() == cellWidth && !allChanged;
        Row row{postID, {}, false};
        int height = 0;
        if (sameWidth && known->laidOut && changed.contains(postID)) {
            // A post that was laid out and changed (new likes, an input opened) shows its change.
            height = target->layout(cellWidth).height;
            row.laidOut = true;
        } else if (sameWidth && !changed.contains(postID)) {
            // An untouched row keeps its height, and whether that was measured or only estimated.
            height = known->rect.height();
            row.laidOut = known->laidOut;
        } else {
            // What is left is a new post, a new width, a change to all rows, or a changed row that
            // was never measured. The estimator is made on first need and shared by the rest of
            // the pass.
            if (!estimator)
                estimator.emplace();
            height = target->estimatedHeight(cellWidth, *estimator);
        }
        row.rect = QRect(left, y, cellWidth, height);
        m_rows.append(row);
        y += height;
    }
    // The rows already have their tops, so starting past the last one moves none and only updates
    // the list's height.
    stackRows(m_rows.size());
    if (m_postsReplaced) {
        m_postsReplaced = false;
        // This replaces a held comment too. At the top of the feed the anchor comes from the new
        // rows at the present offset, so the new posts show; further down the old reading place is
        // restored.
        anchor = readingDownTheFeed ? reading : rowAnchor();
    }
    layOutRowsNearView(anchor);
}

// Expects the rows before `first` to be in place. `first` may equal the number of rows, which
// happens when only the last row changed its height: nothing moves, but the total is still
// updated.
void MomentsFeedList::stackRows(qsizetype first)
{
    // QRect's bottom is its last pixel line: a row at 0 with height 100 has bottom 99, so the next
    // one starts at 100.
    int y = first > 0 && first <= m_rows.size() ? m_rows[first - 1].rect.bottom() + 1 : 0;
    for (qsizetype i = std::max<qsizetype>(first, 0); i < m_rows.size(); ++i) {
        m_rows[i].rect.moveTop(y);
        y += m_rows[i].rect.height();
    }
    if (!m_rows.isEmpty())
        y = m_rows.last().rect.bottom() + 1;
    // Equal minimum and maximum fix the height, and the surrounding layout is told only when it
    // really changed. The resize that follows keeps the width, and resizeEvent ignores it.
    if (y != m_height) {
        m_height = y;
        setMinimumHeight(y);
        setMaximumHeight(y);
        updateGeometry();
    }
}

std::optional<QRect> MomentsFeedList::viewRect() const
{
    const QScrollArea* area = scrollArea();
    if (!area)
        return std::nullopt;
    // With the list 200 below the page's top and the page scrolled by 500, the view's top is 300
    // here. It is negative while content above the list is still showing.
    return QRect(mapFrom(area->viewport(), QPoint(0, 0)), area->viewport()->size());
}

// Picks the row whose top should hold still. The first measured row in view is preferred, because
// an estimated one above it may still change its height and push it away; an estimated row serves
// only when none is measured.
std::optional<MomentsFeedList::ViewAnchor> MomentsFeedList::rowAnchor() const
{
    const std::optional<QRect> view = viewRect();
    if (!view || !isVisible())
        return std::nullopt;
    const Row* first = nullptr;
    for (const Row& row : m_rows) {
        if (row.rect.top() > view->bottom())
            break;
        if (row.rect.bottom() < view->top())
            continue;
        if (row.laidOut) {
            first = &row;
            break;
        }
        if (!first)
            first = &row;
    }
    if (!first)
        return std::nullopt;
    // The offset is negative for a row that starts above the view: top 300 with the view at 330
    // gives -30.
    return ViewAnchor{first->postID, -1, first->rect.top() - view->top()};
}

// Finds where the anchor lies now. There is no answer once the post has gone or has fewer comments
// than the anchor's index, and the scroll position is then left alone.
std::optional<int> MomentsFeedList::anchorTop(const ViewAnchor& anchor) const
{
    const QRect row = rowRect(anchor.postID);
    const MomentCell* target = cell(anchor.postID);
    if (!row.isValid() || !target)
        return std::nullopt;
    if (anchor.comment < 0)
        return row.top();
    const MomentCellLayout box = target->layout(row.width());
    if (anchor.comment >= box.commentRows.size())
        return std::nullopt;
    return row.top() + box.commentRows[anchor.comment].rect.top();
}

// Each round first scrolls the anchor back to its place, then measures unmeasured rows near the
// view, then restacks. It ends when no height differed from what was assumed. Both callers set
// m_placing first, so the scroll signals sent from here do not come back in.
bool MomentsFeedList::layOutRowsNearView(std::optional<ViewAnchor> anchor)
{
    bool laidOut = false;
    QScrollArea* area = isVisible() ? scrollArea() : nullptr;
    // A row taller or shorter than estimated moves the ones below it into or out of view; each
    // round lays out at least one more row, and the bound is for a scroll bar that comes and goes.
    constexpr int rounds = 32;
    for (int round = 0; round < rounds; ++round) {
        if (anchor && area) {
            if (const std::optional<int> top = anchorTop(*anchor)) {
                // Take a post at 300 with the view at 330, so offset -30. A new post of 200 above
                // it moves it to 500, and 500 - 330 + 30 = 200 is what the scroll bar must add.
                const int moved = *top - viewRect()->top() - anchor->offset;
                if (moved != 0) {
                    // The page takes the list's new height first, or the scroll bar could not reach the place.
                    settlePostedLayouts();
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + moved);
                }
            }
        }
        // Outside a scroll area every row is laid out.
        const std::optional<QRect> view = viewRect();
        // A view from 300 to 899 makes rows between 60 and 1139 count as near.
        const QRect near = view ? view->adjusted(0, -layoutMargin, 0, layoutMargin) : rect();
        qsizetype first = -1;
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            Row& row = m_rows[i];
            // Rows are in order from top to bottom, so none after this one can be near. Tops below
            // a changed row are out of date within this loop; the next round checks them again
            // after restacking.
            if (row.rect.top() > near.bottom())
                break;
            if (row.laidOut || row.rect.bottom() < near.top())
                continue;
            row.laidOut = true;
            const int height = m_cells.value(row.postID)->layout(row.rect.width()).height;
            if (height != row.rect.height()) {
                row.rect.setHeight(height);
                // The first changed row keeps its top, so restacking starts at the one after it:
                // if rows 3 and 5 change, `first` is 4.
                if (first < 0)
                    first = i + 1;
            }
        }
        if (first < 0)
            break;
        laidOut = true;
        stackRows(first);
        // Without an anchor so far, the first row in view after this restack is held for the
        // remaining rounds.
        if (!anchor)
            anchor = rowAnchor();
    }
    return laidOut;
}

// The short way for scrolling, moving, showing and viewport resizing: known heights stay and only
// rows that came near are measured. The scroll bar changes made during a layout end at the guard.
void MomentsFeedList::layOutRowsNearViewNow()
{
    if (m_placing || m_rows.isEmpty())
        return;
    bool moved = false;
    {
        const QScopedValueRollback placing(m_placing, true);
        moved = layOutRowsNearView(rowAnchor());
    }
    // If no height changed, no rectangle did either, so the bar and the painted rows are still
    // right.
    if (moved) {
        m_overlay->refresh();
        update();
    }
}

QScrollArea* MomentsFeedList::scrollArea() const
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(ancestor))
            return area;
    return nullptr;
}

// Looks for the first comment that starts at or below the view's top and notes its distance from
// there. With the view at 1000 and a row at 400, comments at 550 and 640 inside it lie at 950 and
// 1040, so the second is held with offset 40.
void MomentsFeedList::holdCommentAnchor(const QString& postID)
{
    // An earlier anchor must not survive a call that finds nothing to hold.
    m_commentAnchor.reset();
    const std::optional<QRect> view = viewRect();
    const QRect shown = view ? view->intersected(rect()) : QRect();
    const QRect row = rowRect(postID);
    const MomentCell* target = cell(postID);
    // Only a post reaching above the top of the view has comments whose change moves what is seen.
    if (shown.isEmpty() || !target || !row.isValid() || row.top() >= shown.top() || row.bottom() < shown.top())
        return;
    const MomentCellLayout box = target->layout(row.width());
    for (qsizetype i = 0; i < box.commentRows.size(); ++i) {
        const int top = row.top() + box.commentRows[i].rect.top();
        if (top >= shown.top()) {
            // A comment filling the view keeps its own top, where its text starts.
            if (top <= shown.bottom())
                m_commentAnchor = ViewAnchor{postID, i, top - view->top()};
            return;
        }
    }
}

QSize MomentsFeedList::sizeHint() const
{
    return {maximumCellWidth, m_height};
}

// Returns a copy, so the caller's row stays valid if a click or hover rebuilds m_rows. Points
// beside the centred rows belong to no post.
std::optional<MomentsFeedList::Row> MomentsFeedList::rowAt(QPoint point) const
{
    for (const Row& row : m_rows)
        if (row.rect.contains(point))
            return row;
    return std::nullopt;
}

// A bar opened at the bottom edge of the page would start below what is on screen, its send
// button out of sight: the page scrolls until the whole bar is in view.
void MomentsFeedList::revealCommentBar()
{
    // The call is queued, so the bar may have been closed again by the time it runs.
    MomentCommentBar* bar = m_overlay->commentBar();
    if (!bar)
        return;
    if (QScrollArea* area = scrollArea()) {
        // Queued, this still ran before the scroll area took the page's new height: the last
        // post's bar lay below a range that had not grown yet.
        settlePostedLayouts();
        area->ensureWidgetVisible(bar, 0, revealMargin);
    }
}

void MomentsFeedList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Cells draw only the lines of their texts inside it.
    painter.setClipRect(event->rect());
    // The background covers the margins beside the rows as well, which no cell paints.
    painter.fillRect(event->rect(), palette().window());
    for (const Row& row : std::as_const(m_rows)) {
        if (!row.rect.intersects(event->rect()))
            continue;
        painter.save();
        // Cells paint from their own origin; save and restore keep one row's shift and settings
        // from reaching the next.
        painter.translate(row.rect.topLeft());
        m_cells.value(row.postID)->paint(painter, row.rect.width());
        painter.restore();
    }
}

void MomentsFeedList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new height is the list's own, for the rows it placed.
    if (event->size().width() != event->oldSize().width())
        relayout();
}

void MomentsFeedList::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moved in its page (the cover above it grew or shrank): other rows come into view.
    layOutRowsNearViewNow();
}

bool MomentsFeedList::eventFilter(QObject* watched, QEvent* event)
{
    // A taller view shows rows that were not near it.
    if (watched == m_watchedViewport && event->type() == QEvent::Resize)
        layOutRowsNearViewNow();
    return QWidget::eventFilter(watched, event);
}

// Hooks up to the surrounding scroll area when shown, when the list has its place among the
// ancestors. Showing can happen repeatedly, hence the unique connections.
void MomentsFeedList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Connected after the page's own scrolling, so the list has moved when these look.
    if (QScrollArea* area = scrollArea()) {
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &MomentsFeedList::layOutRowsNearViewNow,
                Qt::UniqueConnection);
        // Slots run in the order they were connected, so the pictures are chosen from rows that
        // have already taken their real heights.
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &MomentsFeedList::keepLoadingShownPictures, Qt::UniqueConnection);
        // If the viewport was exchanged, the filter moves to the new one, so just one is watched.
        if (m_watchedViewport != area->viewport()) {
            if (m_watchedViewport)
                m_watchedViewport->removeEventFilter(this);
            m_watchedViewport = area->viewport();
            m_watchedViewport->installEventFilter(this);
        }
    }
    // The rows in view are laid out before the page is first drawn.
    layOutRowsNearViewNow();
}

void MomentsFeedList::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // An empty set keeps nothing loading while the list is hidden.
    m_images->keepLoadingOnly({});
}

// Runs at every scroll step, so it returns at once when nothing is loading. It goes by what is
// actually visible, not by the wider margin used for measuring.
void MomentsFeedList::keepLoadingShownPictures()
{
    if (m_images->loadingCount() == 0)
        return;
    QSet<QUrl> shown;
    const QRect area = visibleRegion().boundingRect();
    for (const Row& row : std::as_const(m_rows)) {
        if (!row.rect.intersects(area))
            continue;
        const MomentCell* each = m_cells.value(row.postID);
        if (!each)
            continue;
        for (const QUrl& url : each->item().imagePaths)
            shown.insert(url);
        // A video's poster is loaded like a picture and has to be named too, or it would be
        // dropped while in view.
        if (each->item().video && each->item().video->posterURL)
            shown.insert(*each->item().video->posterURL);
    }
    m_images->keepLoadingOnly(shown);
}

void MomentsFeedList::mousePressEvent(QMouseEvent* event)
{
    // Other buttons clear the remembered post, so their release cannot complete a click.
    const std::optional<Row> row = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : std::nullopt;
    m_pressedPost = row ? std::optional<QString>(row->postID) : std::nullopt;
    QWidget::mousePressEvent(event);
}

void MomentsFeedList::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<QString> pressed = std::exchange(m_pressedPost, std::nullopt);
    const std::optional<Row> row = rowAt(event->position().toPoint());
    // An empty `pressed` equals no id, so a release without a press on a row does nothing. Only
    // the post is compared: a press and a release at different spots of one row still click where
    // the button was let go.
    if (event->button() != Qt::LeftButton || !row || row->postID != pressed)
        return;
    if (MomentCell* target = cell(row->postID))
        target->click(event->position().toPoint() - row->rect.topLeft(), row->rect.width());
}

// Works out the hovered post and part for each move. The cell that was left is told first, so two
// rows are not highlighted at once.
void MomentsFeedList::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<Row> row = rowAt(event->position().toPoint());
    const std::optional<QString> hovered = row ? std::optional<QString>(row->postID) : std::nullopt;
    if (m_hoveredPost && m_hoveredPost != hovered)
        if (MomentCell* old = cell(*m_hoveredPost))
            old->setHovered(MomentCell::Target::none);
    m_hoveredPost = hovered;
    MomentCell::Target target = MomentCell::Target::none;
    if (row)
        if (MomentCell* current = cell(row->postID)) {
            target = current->hitTest(event->position().toPoint() - row->rect.topLeft(), row->rect.width()).target;
            current->setHovered(target);
        }
    bool clickable = target != MomentCell::Target::none && target != MomentCell::Target::panel;
    // Comments do not show the hand while one of the post's comments is being deleted;
    // contextMenuEvent holds their menu back on the same condition.
    if (target == MomentCell::Target::comment || target == MomentCell::Target::commentMarker)
        clickable = row && cell(row->postID) && !cell(row->postID)->controller()->deletingComment();
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MomentsFeedList::leaveEvent(QEvent* event)
{
    if (m_hoveredPost)
        if (MomentCell* old = cell(*m_hoveredPost))
            old->setHovered(MomentCell::Target::none);
    m_hoveredPost.reset();
    QWidget::leaveEvent(event);
}

// A comment gets its own menu. Elsewhere in a post, and on a comment while a deletion is running,
// the post's favourite menu opens; outside the rows there is none.
void MomentsFeedList::contextMenuEvent(QContextMenuEvent* event)
{
    const std::optional<Row> row = rowAt(event->pos());
    MomentCell* target = row ? cell(row->postID) : nullptr;
    if (!target)
        return;
    const MomentCell::Hit hit = target->hitTest(event->pos() - row->rect.topLeft(), row->rect.width());
    if ((hit.target == MomentCell::Target::comment || hit.target == MomentCell::Target::commentMarker) &&
        !target->controller()->deletingComment()) {
        target->controller()->showCommentMenu(hit.index, event->globalPos());
        return;
    }
    // Popped up, not run: the feed may rebuild its cells while the menu is open.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* favorite = menu->addAction(target->controller()->savingFavorite() ? tr("收藏中…") : tr("收藏"));
    // Saving is offered only for a post whose signature was verified and while no earlier save is
    // running.
    favorite->setEnabled(!target->controller()->savingFavorite() && target->item().signatureVerified);
    // The post may leave the list while the menu is open, and its cell is then deleted; the
    // guarded pointer turns a later choice into nothing.
    QPointer<MomentCell> guarded(target);
    connect(favorite, &QAction::triggered, menu, [guarded] {
        if (guarded)
            guarded->controller()->favoritePost();
    });
    menu->popup(event->globalPos());
}

// One widget paints all posts, so tooltips are looked up by position here. An empty text hides a
// tip left over from another part, and returning true keeps the event from going on to the parent.
bool MomentsFeedList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<Row> row = rowAt(help->pos());
        const MomentCell* target = row ? cell(row->postID) : nullptr;
        const QString tip = target ? target->toolTip(target->hitTest(help->pos() - row->rect.topLeft(), row->rect.width()).target)
                                   : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace tessarin
