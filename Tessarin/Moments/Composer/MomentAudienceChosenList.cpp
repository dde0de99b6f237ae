/*
 * Runs the list of chosen friends, whose remove buttons are painted by the row delegate and are
 * not widgets. Mouse handling therefore finds a button by geometry, from the point to the row to
 * removeButtonRect(), and emits removeRequested() when press and release agree. The list changes
 * no rows itself; that is left to the receiver of the signal.
 */
#include "Tessarin/Moments/Composer/MomentAudienceChosenList.h"

#include "Tessarin/Moments/Composer/MomentAudienceChosenAccessible.h"
#include "Tessarin/Moments/Composer/MomentAudienceFriendRowDelegate.h"
#include "Tessarin/Moments/Composer/MomentAudienceFriendRows.h"

#include <QMouseEvent>

namespace tessarin {

MomentAudienceChosenList::MomentAudienceChosenList(MomentAudienceFriendRows* rows, QWidget* parent)
    : QListView(parent), m_rows(rows)
{
    // A static local runs its initialiser once, so the factory is installed a single time however
    // many lists are made.
    static const bool accessibleRows = [] {
        QAccessible::installFactory(&momentAudienceChosenAccessible);
        return true;
    }();
    Q_UNUSED(accessibleRows);
    setModel(rows);
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hover.
    viewport()->setMouseTracking(true);
    // Rows come and go as friends are chosen: their interfaces are made again for the new rows.
    const auto forget = [this] { m_accessibleRows.clear(); };
    connect(rows, &QAbstractItemModel::modelReset, this, forget);
    connect(rows, &QAbstractItemModel::rowsInserted, this, forget);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, forget);
}

MomentAudienceChosenList::~MomentAudienceChosenList()
{
    m_accessibleRows.clear();
}

QString MomentAudienceChosenList::removeLabel(const QString& name)
{
    // One pass: a name holding "%1" stays as it is.
    return tr("移除%1").arg(name);
}

QRect MomentAudienceChosenList::removeButtonRect(int row) const
{
    if (row < 0 || row >= m_rows->rowCount())
        return {};
    // Taken from the delegate that paints the cross, so the hit area and the drawing share one
    // formula.
    return MomentAudienceFriendRowDelegate::removeButtonRect(visualRect(m_rows->index(row)));
}

std::optional<UserID> MomentAudienceChosenList::removeButtonAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !removeButtonRect(index.row()).contains(point))
        return std::nullopt;
    return m_rows->row(index.row()).user;
}

void MomentAudienceChosenList::mousePressEvent(QMouseEvent* event)
{
    // Forgets an earlier press whose release never came.
    m_pressed.reset();
    if (event->button() == Qt::LeftButton)
        m_pressed = removeButtonAt(event->position().toPoint());
    if (m_pressed) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void MomentAudienceChosenList::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken and cleared in one step, whichever button was released.
    const std::optional<UserID> pressed = std::exchange(m_pressed, std::nullopt);
    if (pressed && event->button() == Qt::LeftButton) {
        event->accept();
        // Compares friends, not rows: should the rows shift between press and release, another
        // friend now under the pointer is not removed.
        if (removeButtonAt(event->position().toPoint()) == pressed)
            emit removeRequested(*pressed);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void MomentAudienceChosenList::mouseMoveEvent(QMouseEvent* event)
{
    // The pointing hand over the remove buttons only, as over a button of its own.
    if (removeButtonAt(event->position().toPoint()))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    QListView::mouseMoveEvent(event);
}

QAccessibleInterface* MomentAudienceChosenList::accessibleRow(int row, const std::function<QAccessibleInterface*()>& make)
{
    return m_accessibleRows.row(row, m_rows->rowCount(), make);
}

} // namespace tessarin
