/*
 * Shows chat entries as a column of widgets in a scroll area and keeps the scroll position in step
 * with them. setItems reuses or builds the rows; the layout then changes the scroll bar's range,
 * and that signal moves to the tail, carries out a pending scroll request and reports the visible
 * rows. The same steps are also run from timers, since row geometry is settled only after the
 * layout has run. While m_updating is set, all three do nothing, so they never work on a
 * half-exchanged list.
 */
#include "Tessarin/Chat/Conversation/StandInNativeChatTimeline.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace tessarin {

namespace {
constexpr int nearBottomBand = 48;
}

StandInChatTimeline::StandInChatTimeline(QWidget* parent)
    : QScrollArea(parent), m_content(new QWidget), m_layout(new QVBoxLayout(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_layout->setContentsMargins(0, 8, 0, 8);
    m_layout->setSpacing(4);
    // The stretch stays the last layout item: setItems inserts rows in front of it, so a short
    // list sits at the top.
    m_layout->addStretch(1);
    setWidget(m_content);
    m_content->installEventFilter(this);
    // The scroll bar raises actionTriggered for the user's actions before it applies the new
    // value, but not for setValue from code. The flag lets the next valueChanged tell the two
    // apart.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { m_userAction = true; });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_userAction) {
            m_userAction = false;
            emit userScrolled(isNearBottom());
        }
        reportVisibleRange();
    });
    // The request comes after the tail, so a pending jump to an entry wins over following the
    // tail.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        keepTail();
        applyScrollRequest();
        reportVisibleRange();
    });
}

QWidget* StandInChatTimeline::makeHolder(const ChatTimelineEntry& entry)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(12, 0, 12, 0);
    QWidget* content = m_rowBuilder ? m_rowBuilder(entry) : new QWidget;
    content->setObjectName(QStringLiteral("rowContent"));
    applyMaximumWidth(content);
    const auto alignment = entry.alignment();
    // A leading row gets a stretch only behind it, a trailing row only in front of it, and other
    // rows on both sides, which centres them.
    if (alignment != TimelineRowAlignment::leading)
        row->addStretch(1);
    row->addWidget(content);
    if (alignment != TimelineRowAlignment::trailing)
        row->addStretch(1);
    return holder;
}

// Kept rows are taken out of m_rows as they are found, so what remains there afterwards is removed
// or outdated. For example, with A and B shown and a list of a changed B and a new C, two rows are
// built and the old A and B are both discarded.
void StandInChatTimeline::setItems(std::vector<ChatTimelineEntry> items)
{
    m_updating = true;
    QHash<ChatTimelineEntry::ID, Row> rows;
    for (int i = 0; i < int(items.size()); ++i) {
        const ChatTimelineEntry& entry = items[size_t(i)];
        const auto id = entry.id();
        auto old = m_rows.find(id);
        Row row;
        if (old != m_rows.end() && old->revision == entry.revision()) {
            row = *old;
            m_rows.erase(old);
        } else {
            row.holder = makeHolder(entry);
            row.revision = entry.revision();
        }
        m_layout->insertWidget(i, row.holder); // moves a kept row into place
        rows.insert(id, row);
    }
    for (const Row& gone : std::as_const(m_rows))
        discard(gone.holder);
    m_rows = std::move(rows);
    m_items = std::move(items);
    m_updating = false;
    keepTail();
    // New rows have no final geometry until the layout has run, so the report waits for the next
    // turn of the event loop.
    QTimer::singleShot(0, this, [this] { reportVisibleRange(); });
}

void StandInChatTimeline::applyMaximumWidth(QWidget* content) const
{
    // A width at or above Qt's limit means no limit; testing it first also keeps an oversized
    // double out of the int conversion.
    if (content)
        content->setMaximumWidth(m_maximumRowWidth < QWIDGETSIZE_MAX ? int(m_maximumRowWidth) : QWIDGETSIZE_MAX);
}

// A row may be the sender of the change that removes it: it goes on the next turn.
void StandInChatTimeline::discard(QWidget* holder)
{
    m_layout->removeWidget(holder);
    holder->hide();
    holder->deleteLater();
}

// With m_rows cleared, setItems finds no row to keep and builds each one again, even where the
// revision is the same.
void StandInChatTimeline::rebuildAll()
{
    for (const Row& row : std::as_const(m_rows))
        discard(row.holder);
    m_rows.clear();
    setItems(std::vector<ChatTimelineEntry>(m_items));
}

void StandInChatTimeline::setContentRevision(size_t revision)
{
    if (revision == m_contentRevision)
        return;
    m_contentRevision = revision;
    rebuildAll();
}

void StandInChatTimeline::setMaximumRowWidth(double width)
{
    if (width == m_maximumRowWidth)
        return;
    m_maximumRowWidth = width;
    // Existing rows are only resized, found by the object name that makeHolder gives them; rows
    // built later read the new width there.
    for (const Row& row : std::as_const(m_rows))
        applyMaximumWidth(row.holder->findChild<QWidget*>(QStringLiteral("rowContent"), Qt::FindDirectChildrenOnly));
}

void StandInChatTimeline::setScrollRequest(const std::optional<StandInScrollRequest>& request)
{
    m_request = request;
    applyScrollRequest();
}

void StandInChatTimeline::setFollowsTail(bool follows)
{
    m_followsTail = follows;
    keepTail();
}

QWidget* StandInChatTimeline::rowWidget(const ChatTimelineEntry::ID& id) const
{
    const auto row = m_rows.constFind(id);
    return row != m_rows.cend() ? row->holder : nullptr;
}

bool StandInChatTimeline::isNearBottom() const
{
    const QScrollBar* bar = verticalScrollBar();
    // With a maximum of 1000, the value 952 still counts as near the bottom and 951 does not.
    // Content that fits the viewport has a maximum of 0 and counts as near.
    return bar->maximum() - bar->value() <= nearBottomBand;
}

void StandInChatTimeline::keepTail()
{
    if (m_followsTail && !m_updating)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void StandInChatTimeline::applyScrollRequest()
{
    // The performed token keeps later layout changes from repeating a jump after the user has
    // scrolled away.
    if (!m_request || m_request->token == m_performedToken || m_updating)
        return;
    QScrollBar* bar = verticalScrollBar();
    if (!m_request->item) {
        bar->setValue(bar->maximum());
        m_performedToken = m_request->token;
        return;
    }
    QWidget* row = rowWidget(*m_request->item);
    if (!row)
        return; // performed once the entry arrives
    // Forces any pending layout now, so that the row's geometry read next is current.
    m_content->layout()->activate();
    // A row at y 500 with height 100 has its centre at 549; in a viewport 400 high the value
    // becomes 349. The scroll bar clamps values outside its range.
    bar->setValue(row->geometry().center().y() - viewport()->height() / 2);
    m_performedToken = m_request->token;
}

// Row geometry and the scroll value share the content widget's coordinates, so both can be
// compared directly. If rows 3 to 6 touch the viewport, the range is 3 and 7. Rows without height
// are passed over, and an unchanged range is not emitted again.
void StandInChatTimeline::reportVisibleRange()
{
    if (m_updating || m_items.empty())
        return;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int lower = -1;
    int upper = -1;
    for (int i = 0; i < int(m_items.size()); ++i) {
        const QWidget* row = rowWidget(m_items[size_t(i)].id());
        if (!row)
            continue;
        const QRect g = row->geometry();
        if (g.bottom() >= top && g.top() <= bottom && g.height() > 0) {
            if (lower < 0)
                lower = i;
            upper = i + 1;
        }
    }
    if (lower < 0)
        return;
    const std::pair range{lower, upper};
    if (m_lastRange == range)
        return;
    m_lastRange = range;
    emit visibleRangeChanged(lower, upper);
}

void StandInChatTimeline::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    keepTail();
    reportVisibleRange();
}

bool StandInChatTimeline::eventFilter(QObject* watched, QEvent* event)
{
    // A row that changes its size hint makes Qt send this event to the content widget. The filter
    // sees it before the widget has handled it, so the scroll work waits until the layout is done.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] {
            keepTail();
            applyScrollRequest();
        });
    return QScrollArea::eventFilter(watched, event);
}

} // namespace tessarin
