#include "Tessarin/Chat/Timeline/NativeChatTimeline.h"

#include "Tessarin/Chat/Timeline/TimelineRowHost.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/HoverScrollThumb.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

namespace tessarin {

NativeChatTimeline::NativeChatTimeline(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints the conversation's background itself: only an opaque widget has its
    // pixels moved by a scroll, instead of being painted again whole with everything behind it.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(24);
    // The scroll bar's value is the bounds observer: every change of position, by code or by
    // the user, lays the rows out again and leads to one deferred measuring pass.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_settingOffset || m_detached || std::lround(m_offset) == value)
            return;
        if (m_scrollAnimation)
            m_scrollAnimation->stop();
        m_offset = value;
        tile();
        scheduleFlush();
    });
    for (auto* existing : findChildren<HoverScrollThumb*>(QString(), Qt::FindDirectChildrenOnly))
        delete existing;
    m_hover = new HoverScrollThumb(this, tr("聊天记录滚动条"));
    // On the viewport rather than over it: a widget above the viewport keeps its pixels from
    // being moved.
    m_hover->setParent(viewport());
    m_hover->refresh();
    m_hover->setTopInset(0);
    m_hover->setOnUserScroll([this](bool nearBottom) { userScrolled(nearBottom); });
}

NativeChatTimeline::~NativeChatTimeline()
{
    detach();
}

void NativeChatTimeline::detach()
{
    if (m_detached)
        return;
    m_detached = true;
    m_pendingUpdate.reset();
    disconnect(verticalScrollBar(), &QScrollBar::valueChanged, this, nullptr);
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    delete m_hover.data();
    for (TimelineRowHost* host : std::as_const(m_hosts)) {
        host->intrinsicChanged = nullptr;
        host->heightChanged = nullptr;
    }
    m_hosts.clear();
    m_hosts.squeeze();
    m_spareHosts.clear();
}

NativeChatTimeline::RowInputs NativeChatTimeline::rowInputsFor(const TimelineItem& item) const
{
    return {item.revision, m_parent.contentRevision, rowWidth(), m_environment};
}

NativeChatTimeline::LayoutInputs NativeChatTimeline::layoutInputsFor(const TimelineItem& item) const
{
    return {item.layoutRevision ? *item.layoutRevision : item.revision, m_parent.contentRevision, rowWidth(),
            m_environment};
}

bool NativeChatTimeline::measuredWith(const MeasuredInputs& measured, const LayoutInputs& layout)
{
    const LayoutInputs& shared = *measured.shared;
    return measured.revision == layout.revision && shared.contentRevision == layout.contentRevision
           && shared.width == layout.width && shared.environment == layout.environment;
}

NativeChatTimeline::MeasuredInputs NativeChatTimeline::measuredInputsFor(const LayoutInputs& layout)
{
    LayoutInputs shared{QVariant(), layout.contentRevision, layout.width, layout.environment};
    if (!m_sharedMeasureInputs || !(*m_sharedMeasureInputs == shared))
        m_sharedMeasureInputs = std::make_shared<const LayoutInputs>(std::move(shared));
    return {layout.revision, m_sharedMeasureInputs};
}

void NativeChatTimeline::bindRow(int row)
{
    const TimelineItem& item = m_items[row];
    const QString id = item.id;
    const RowInputs inputs = rowInputsFor(item);
    const LayoutInputs layout = layoutInputsFor(item);
    const MeasuredInputs* measured = m_measuredInputs.find(id);
    const bool needsMeasure = !measured || !measuredWith(*measured, layout) || !m_heights.contains(id);

    m_lastAccess[id] = ++m_accessCounter;

    TimelineRowHost* host = m_hosts.value(id);
    if (!host) {
        spareHostOfKind(item.contentKind);
        host = takeSpareHost(item.contentKind, item.contentShape);
        if (!host) {
            host = new TimelineRowHost(viewport());
            // Under what lies over the rows; rows do not overlap one another.
            host->lower();
            ++m_counters.createdHosts;
        } else if (host->content()) {
            ++m_counters.reusedContents;
        }
        m_hosts.insert(id, host);
        QPointer<NativeChatTimeline> self(this);
        host->intrinsicChanged = [self, id] {
            if (self)
                self->markDirty(id);
        };
    }

    const auto current = m_rowInputs.constFind(id);
    if (current == m_rowInputs.cend() || !(*current == inputs)) {
        m_rowInputs.insert(id, inputs);
        QPointer<NativeChatTimeline> self(this);
        QPointer<TimelineRowHost> guard(host);
        host->heightChanged = [self, guard, id, inputs](double height) {
            if (self && guard)
                self->reportHeight(id, guard, inputs, height);
        };
        // The host takes the row's place first: content shown in a host of another size is laid
        // out at that size first (a new host's 100 points leave a text a column of one point).
        layoutHost(host, row);
        QWidget* content = m_parent.row ? m_parent.row(row, host->content()) : nullptr;
        host->setContent(content, !needsMeasure, item.contentKind, item.contentShape);
        ++m_counters.rootUpdates;
        if (needsMeasure)
            m_dirty.insert(id);
    }

    if (m_shown.value(id) != host) {
        m_shown.insert(id, host);
        host->show();
        QCoreApplication::removePostedEvents(host, QEvent::LayoutRequest);
    }
    layoutHost(host, row);
    m_measuredInputs.insert(id, measuredInputsFor(layout));
    if (needsMeasure)
        markDirty(id);
}

void NativeChatTimeline::layoutHost(TimelineRowHost* host, int row)
{
    const double available = std::isfinite(m_clipWidth) && m_clipWidth > 0 ? m_clipWidth : 0;
    const double w = std::min(rowWidth(), available);
    double x = 0;
    switch (m_items[row].alignment) {
    case TimelineRowAlignment::leading: x = 0; break;
    case TimelineRowAlignment::trailing: x = available - w; break;
    case TimelineRowAlignment::center: x = (available - w) * 0.5; break;
    }
    const QRect target(int(std::lround(x)), int(std::lround(m_rows.top(row) - m_offset)), int(std::lround(w)),
                       int(std::lround(m_rows.height(row))));
    if (host->geometry() != target)
        host->setGeometry(target);
}

std::pair<int, int> NativeChatTimeline::rowsInVisibleRect() const
{
    const int count = m_rows.count();
    if (count == 0 || m_clipHeight <= 0 || m_offset >= m_rows.total())
        return {-1, 0};
    const int first = m_rows.rowAt(m_offset);
    const double bottom = m_offset + m_clipHeight;
    int last = m_rows.rowAt(bottom);
    if (last > first && m_rows.top(last) >= bottom)
        --last;
    return {first, last - first + 1};
}

// Binds the rows that came into view, places every visible host and hides those that left.
void NativeChatTimeline::tile()
{
    if (m_detached)
        return;
    scrollPlacedRows();
    const auto [location, length] = rowsInVisibleRect();
    QSet<QString> visible;
    bool bound = false;
    if (location >= 0) {
        const int upper = std::min(location + length, int(m_ids.size()));
        for (int row = location; row < upper; ++row) {
            const QString& id = m_ids[row];
            visible.insert(id);
            TimelineRowHost* host = m_hosts.value(id);
            if (host && m_shown.value(id) == host) {
                layoutHost(host, row);
            } else {
                bindRow(row);
                bound = true;
            }
        }
    }
    // A widget being shown asks for its repaint through a posted event; delivered now, the repaint
    // joins the paint already due instead of costing the window a second paint of the rows.
    if (bound)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    // The band reaches beyond its row's widget, whose moves repaint only the widget's own area.
    if (m_bandID)
        viewport()->update();
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (visible.contains(it.key())) {
            ++it;
            continue;
        }
        if (it.value())
            it.value()->hide();
        it = m_shown.erase(it);
    }
}

void NativeChatTimeline::scrollPlacedRows()
{
    // Rows are placed at their top less the offset, rounded half away from zero: a row below the
    // clip's top moves by the change of the offset rounded half down (one above it may land a
    // point off at a tie, and is placed again).
    const Placement placement{long(std::ceil(m_offset - 0.5)), m_rows.revision(), m_clipWidth, m_clipHeight};
    const std::optional<Placement> before = std::exchange(m_placement, placement);
    // Rows that changed, a new clip or a step past the clip are placed one by one.
    if (!before || before->rows != placement.rows || before->width != placement.width ||
        before->height != placement.height)
        return;
    const long dy = before->offset - placement.offset;
    if (dy == 0 || double(std::abs(dy)) >= m_clipHeight || !viewport()->isVisible())
        return;
    viewport()->scroll(0, int(dy));
    // Every child moved with the pixels, shown or not: what lies over the rows (the thumb, the
    // page's indicators) goes back to its place.
    for (QObject* child : viewport()->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow() && !qobject_cast<TimelineRowHost*>(widget))
            widget->move(widget->x(), widget->y() - int(dy));
    }
}

QRectF NativeChatTimeline::rectOfRow(int row) const
{
    if (row < 0 || row >= m_rows.count())
        return {};
    return {0, m_rows.top(row), m_clipWidth, m_rows.height(row)};
}

double NativeChatTimeline::heightOfRow(int row) const
{
    if (row < 0 || row >= m_rows.count())
        return unknownRowHeight;
    return m_rows.height(row);
}

std::optional<double> NativeChatTimeline::acceptedHeight(const QString& id) const
{
    const double* height = m_heights.find(id);
    if (!height)
        return std::nullopt;
    return *height;
}

bool NativeChatTimeline::isSettled() const
{
    return !m_updateScheduled && !m_flushScheduled && !m_applyingUpdate && !m_flushing && m_dirty.isEmpty() &&
           !m_resizeAnchor && !isScrollAnimating();
}

HoverScrollThumb* NativeChatTimeline::hoverThumb() const
{
    return m_hover;
}

bool NativeChatTimeline::isScrollAnimating() const
{
    return m_scrollAnimation && m_scrollAnimation->state() == QAbstractAnimation::Running;
}

void NativeChatTimeline::scrollContentsBy(int, int)
{
    // Rows are placed by tile(), which moves the viewport's pixels itself.
}

void NativeChatTimeline::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), DesignTokens::chatBackground().in(this));
    if (const std::optional<QRect> band = rowBandRect()) {
        QColor green = DesignTokens::brandGreen().in(this);
        green.setAlphaF(0.15f);
        painter.fillRect(*band & event->rect(), green);
    }
}

void NativeChatTimeline::setRowBand(const std::optional<QString>& id)
{
    if (m_bandID == id)
        return;
    m_bandID = id;
    viewport()->update();
}

std::optional<QRect> NativeChatTimeline::rowBandRect() const
{
    if (!m_bandID)
        return std::nullopt;
    const int row = rowOf(*m_bandID);
    if (row < 0 || !m_hosts.contains(*m_bandID))
        return std::nullopt;
    const QRectF rect = rectOfRow(row);
    return QRect(0, int(std::lround(rect.top() - m_offset)), viewport()->width(), int(std::lround(rect.height())));
}

bool NativeChatTimeline::viewportEvent(QEvent* event)
{
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize && !m_detached) {
        const QSize size = viewport()->size();
        if (size.width() != m_clipWidth || size.height() != m_clipHeight) {
            viewportWillResize();
            m_clipWidth = size.width();
            m_clipHeight = size.height();
            viewportDidResize();
        }
    }
    return handled;
}

} // namespace tessarin
