#include "Tessarin/Moments/MomentsFeedList.h"

#include "Tessarin/Chat/Composer/EmojiListStore.h"
#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Moments/MomentImageCache.h"
#include "Tessarin/Moments/MomentInteractionDismissal.h"
#include "Tessarin/Moments/MomentsFeedAccessible.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QToolTip>

#include <algorithm>

namespace tessarin {

MomentsFeedList::MomentsFeedList(AppModel* model, MacMomentInteractionState* interaction, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_interaction(interaction),
      m_avatars(new ConversationAvatarSource(model, this)),
      m_images(new MomentImageCache(this)),
      m_dismissal(new MomentInteractionDismissal(this, this)),
      m_emojiLists(new EmojiListStore(new QSettings(this), this))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    static const bool accessibleCards = [] {
        QAccessible::installFactory(&momentsFeedAccessible);
        return true;
    }();
    Q_UNUSED(accessibleCards);
    connect(m_avatars, &ConversationAvatarSource::changed, this, qOverload<>(&QWidget::update));
    connect(m_images, &MomentImageCache::changed, this, qOverload<>(&QWidget::update));

    m_dismissal->setArea([this] { return openArea().value_or(QRect()); });
    m_dismissal->setTriggerTest([this](QPoint point) {
        const std::optional<Row> row = rowAt(point);
        if (!row)
            return false;
        const MomentCell* target = cell(row->postID);
        return target && target->hitTest(point - row->rect.topLeft(), row->rect.width()).target ==
                             MomentCell::Target::moreButton;
    });
    const auto close = [this] {
        m_interaction->close();
        interactionChanged();
        emit cellInteractionChanged();
    };
    m_dismissal->setOnOutside(close);
    m_dismissal->setOnEscape(close);
}

MomentsFeedList::~MomentsFeedList() = default;

MomentCell* MomentsFeedList::makeCell()
{
    auto* made = new MomentCell(m_model, m_interaction, this, this);
    made->setImageSources(m_avatars, m_images);
    made->setMediaContentWidth(m_mediaContentWidth);
    made->setAllowsOwnerDeletion(m_allowsOwnerDeletion);
    made->setScreenBounds([this, made] {
        const QRect row = rowRect(made->item().id);
        return row.isValid() ? QRect(mapToGlobal(row.topLeft()), row.size()) : QRect();
    });
    connect(made, &MomentCell::changed, this, [this] { relayout(); });
    connect(made, &MomentCell::remeasuring, this, [this, made] { holdCommentAnchor(made->item().id); });
    connect(made, &MomentCell::interactionChanged, this, [this] {
        interactionChanged();
        emit cellInteractionChanged();
    });
    return made;
}

void MomentsFeedList::applyActions(MomentCell* target)
{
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
    relayout();
}

void MomentsFeedList::setLinkActions(const MomentLinkActions& links)
{
    m_actions.onOpenLink = links.open;
    m_actions.usesDefaultBrowser = links.usesDefaultBrowser;
    for (MomentCell* each : std::as_const(m_cells))
        applyActions(each);
}

void MomentsFeedList::setItems(const QList<MomentItem>& items)
{
    QHash<QString, MomentCell*> kept;
    m_order.clear();
    for (const MomentItem& item : items) {
        if (kept.contains(item.id))
            continue;
        MomentCell* target = m_cells.take(item.id);
        const bool made = !target;
        if (made)
            target = makeCell();
        {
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
    relayout();
}

void MomentsFeedList::setMediaContentWidth(double width)
{
    if (width == m_mediaContentWidth)
        return;
    m_mediaContentWidth = width;
    for (MomentCell* each : std::as_const(m_cells))
        each->setMediaContentWidth(width);
    relayout();
}

void MomentsFeedList::setAllowsOwnerDeletion(bool allows)
{
    m_allowsOwnerDeletion = allows;
    for (MomentCell* each : std::as_const(m_cells))
        each->setAllowsOwnerDeletion(allows);
    relayout();
}

void MomentsFeedList::interactionChanged()
{
    relayout();
}

QRect MomentsFeedList::rowRect(const QString& postID) const
{
    for (const Row& row : m_rows)
        if (row.postID == postID)
            return row.rect;
    return {};
}

void MomentsFeedList::relayout()
{
    const int cellWidth = std::min(width(), maximumCellWidth);
    const int left = (width() - cellWidth) / 2;
    m_rows.clear();
    int y = 0;
    for (const QString& postID : std::as_const(m_order)) {
        const int height = m_cells.value(postID)->layout(cellWidth).height;
        m_rows.append({postID, QRect(left, y, cellWidth, height)});
        y += height;
    }
    if (y != m_height) {
        m_height = y;
        setMinimumHeight(y);
        setMaximumHeight(y);
        updateGeometry();
    }
    keepCommentAnchor();
    updateCommentBar();
    updateDismissal();
    update();
}

QScrollArea* MomentsFeedList::scrollArea() const
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(ancestor))
            return area;
    return nullptr;
}

void MomentsFeedList::holdCommentAnchor(const QString& postID)
{
    m_commentAnchor.reset();
    const QRect shown = visibleRegion().boundingRect();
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
                m_commentAnchor = CommentAnchor{postID, i, top};
            return;
        }
    }
}

void MomentsFeedList::keepCommentAnchor()
{
    const std::optional<CommentAnchor> anchor = std::exchange(m_commentAnchor, std::nullopt);
    const MomentCell* target = anchor ? cell(anchor->postID) : nullptr;
    QScrollArea* area = scrollArea();
    const QRect row = anchor ? rowRect(anchor->postID) : QRect();
    if (!target || !area || !row.isValid())
        return;
    const MomentCellLayout box = target->layout(row.width());
    if (anchor->comment >= box.commentRows.size())
        return;
    const int moved = row.top() + box.commentRows[anchor->comment].rect.top() - anchor->top;
    if (moved == 0)
        return;
    // The page takes its new height first, or the scroll bar could not reach the place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + moved);
}

QSize MomentsFeedList::sizeHint() const
{
    return {maximumCellWidth, m_height};
}

std::optional<MomentsFeedList::Row> MomentsFeedList::rowAt(QPoint point) const
{
    for (const Row& row : m_rows)
        if (row.rect.contains(point))
            return row;
    return std::nullopt;
}

std::optional<QRect> MomentsFeedList::openArea() const
{
    if (m_interaction->openPostID) {
        const QRect row = rowRect(*m_interaction->openPostID);
        const MomentCell* target = cell(*m_interaction->openPostID);
        if (row.isValid() && target)
            if (const auto menu = target->layout(row.width()).menu)
                return menu->translated(row.topLeft());
    }
    if (m_interaction->commentTarget) {
        const QRect row = rowRect(m_interaction->commentTarget->postID);
        const MomentCell* target = cell(m_interaction->commentTarget->postID);
        if (row.isValid() && target)
            if (const auto bar = target->layout(row.width()).commentBar)
                return bar->translated(row.topLeft());
    }
    return std::nullopt;
}

void MomentsFeedList::updateDismissal()
{
    const bool menu = m_interaction->openPostID && cell(*m_interaction->openPostID);
    const bool input = !menu && m_interaction->commentTarget && cell(m_interaction->commentTarget->postID);
    MomentInteractionDismissal::Configuration configuration;
    if (menu) {
        configuration.trailingAllowance = MomentCellLayout::menuTrailingInset;
        configuration.allowsActionSwitch = true;
    }
    m_dismissal->setConfiguration(configuration);
    m_dismissal->setActive(menu || input);
}

void MomentsFeedList::updateCommentBar()
{
    const std::optional<MacMomentCommentTarget> target = m_interaction->commentTarget;
    const MomentCell* owner = target ? cell(target->postID) : nullptr;
    const QRect row = owner ? rowRect(target->postID) : QRect();
    const std::optional<QRect> area = owner ? owner->layout(row.width()).commentBar : std::nullopt;
    // Every opening gets a fresh bar: focus, emoji panel and insertion start over.
    if (m_commentBar && (!area || m_commentBarPresentation != m_interaction->presentationID)) {
        m_commentBar->hide();
        m_commentBar->deleteLater();
        m_commentBar.clear();
    }
    if (!area)
        return;
    if (!m_commentBar) {
        auto* bar = new MomentCommentBar(*m_emojiLists, this);
        const MacMomentCommentTarget opened = *target;
        bar->setOnTextChanged([this, opened](const QString& text) { m_interaction->drafts.insert(opened, text); });
        bar->setOnSend([this, opened] {
            if (MomentCell* sender = cell(opened.postID))
                sender->sendComment();
        });
        m_commentBar = bar;
        m_commentBarPresentation = m_interaction->presentationID;
        // Once the page has laid out the taller row.
        QMetaObject::invokeMethod(this, &MomentsFeedList::revealCommentBar, Qt::QueuedConnection);
    }
    m_commentBar->setGeometry(area->translated(row.topLeft()));
    m_commentBar->setText(m_interaction->drafts.value(*target));
    m_commentBar->setReplyToName(m_interaction->replyToName);
    m_commentBar->setSending(m_interaction->sending.contains(*target));
    m_commentBar->setErrorMessage(m_interaction->failures.contains(*target)
                                      ? std::optional<QString>(m_interaction->failures.value(*target))
                                      : std::nullopt);
    m_commentBar->show();
}

// A bar opened at the bottom edge of the page would start below what is on screen, its send
// button out of sight: the page scrolls until the whole bar is in view.
void MomentsFeedList::revealCommentBar()
{
    if (!m_commentBar)
        return;
    if (QScrollArea* area = scrollArea())
        area->ensureWidgetVisible(m_commentBar, 0, revealMargin);
}

void MomentsFeedList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Cells draw only the lines of their texts inside it.
    painter.setClipRect(event->rect());
    painter.fillRect(event->rect(), palette().window());
    for (const Row& row : std::as_const(m_rows)) {
        if (!row.rect.intersects(event->rect()))
            continue;
        painter.save();
        painter.translate(row.rect.topLeft());
        m_cells.value(row.postID)->paint(painter, row.rect.width());
        painter.restore();
    }
}

void MomentsFeedList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MomentsFeedList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Connected after the page's own scrolling, so the list has moved when this looks.
    if (QScrollArea* area = scrollArea())
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &MomentsFeedList::keepLoadingShownPictures, Qt::UniqueConnection);
}

void MomentsFeedList::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_images->keepLoadingOnly({});
}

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
        if (each->item().video && each->item().video->posterURL)
            shown.insert(*each->item().video->posterURL);
    }
    m_images->keepLoadingOnly(shown);
}

void MomentsFeedList::mousePressEvent(QMouseEvent* event)
{
    const std::optional<Row> row = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : std::nullopt;
    m_pressedPost = row ? std::optional<QString>(row->postID) : std::nullopt;
    QWidget::mousePressEvent(event);
}

void MomentsFeedList::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<QString> pressed = std::exchange(m_pressedPost, std::nullopt);
    const std::optional<Row> row = rowAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !row || row->postID != pressed)
        return;
    if (MomentCell* target = cell(row->postID))
        target->click(event->position().toPoint() - row->rect.topLeft(), row->rect.width());
}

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
    if (target == MomentCell::Target::comment || target == MomentCell::Target::commentMarker)
        clickable = row && cell(row->postID) && !cell(row->postID)->deletingComment();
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

void MomentsFeedList::contextMenuEvent(QContextMenuEvent* event)
{
    const std::optional<Row> row = rowAt(event->pos());
    MomentCell* target = row ? cell(row->postID) : nullptr;
    if (!target)
        return;
    const MomentCell::Hit hit = target->hitTest(event->pos() - row->rect.topLeft(), row->rect.width());
    if ((hit.target == MomentCell::Target::comment || hit.target == MomentCell::Target::commentMarker) &&
        !target->deletingComment()) {
        target->showCommentMenu(hit.index, event->globalPos());
        return;
    }
    // Popped up, not run: the feed may rebuild its cells while the menu is open.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* favorite = menu->addAction(target->savingFavorite() ? tr("收藏中…") : tr("收藏"));
    favorite->setEnabled(!target->savingFavorite() && target->item().signatureVerified);
    QPointer<MomentCell> guarded(target);
    connect(favorite, &QAction::triggered, menu, [guarded] {
        if (guarded)
            guarded->favoritePost();
    });
    menu->popup(event->globalPos());
}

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
