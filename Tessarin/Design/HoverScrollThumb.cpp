/*
 * Mirrors an area's vertical scroll bar in a narrow transparent strip and turns drags on it back
 * into bar values. The bar's signals, resizes and the setters lead to refresh(), which computes
 * the geometry that painting, hit testing and dragging then read. Rows that are not loaded count
 * with estimated heights, and a drag into them is kept as a pending fraction until the mouse is
 * released. Wheel, key and drag input sets a flag, and only movement under that flag is reported
 * as the user's.
 */
#include "Tessarin/Design/HoverScrollThumb.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessarin {

HoverScrollThumb::HoverScrollThumb(QAbstractScrollArea* area, QString accessibilityLabel)
    : QWidget(area), m_area(area)
{
    setAccessibleName(accessibilityLabel);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    QScrollBar* bar = area->verticalScrollBar();
    // The refresh must come first: it counts the movement and updates the distance to the bottom,
    // and the report reads both.
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        refresh();
        if (m_userInput)
            reportUserScroll();
    });
    connect(bar, &QScrollBar::rangeChanged, this, &HoverScrollThumb::refresh);
    refresh();
}

// The thumb is a child of its area and goes with it; Qt drops the filters of a destroyed filter.
HoverScrollThumb::~HoverScrollThumb() = default;

void HoverScrollThumb::setTopInset(double inset)
{
    const double sane = std::isfinite(inset) && inset > 0 ? inset : 0;
    if (sane == m_topInset)
        return;
    m_topInset = sane;
    refresh();
}

void HoverScrollThumb::setUnloadedRows(qint64 before, qint64 after, qint64 loaded)
{
    before = std::max<qint64>(before, 0);
    after = std::max<qint64>(after, 0);
    loaded = std::max<qint64>(loaded, 0);
    if (before == m_unloadedBefore && after == m_unloadedAfter && loaded == m_loadedRows)
        return;
    m_unloadedBefore = before;
    m_unloadedAfter = after;
    m_loadedRows = loaded;
    refresh();
}

std::pair<double, double> HoverScrollThumb::unloadedHeights() const
{
    if (!m_area || m_loadedRows <= 0 || (m_unloadedBefore == 0 && m_unloadedAfter == 0))
        return {0.0, 0.0};
    const QScrollBar* bar = m_area->verticalScrollBar();
    // The bar's range plus one page is the held content's height: a range of 0 to 1800 with a page
    // of 200 and 50 loaded rows gives 40 a row, so 100 rows before add 4000.
    const double row = double(bar->maximum() - bar->minimum() + bar->pageStep()) / double(m_loadedRows);
    return {row * double(m_unloadedBefore), row * double(m_unloadedAfter)};
}

void HoverScrollThumb::refresh()
{
    if (!m_area)
        return;
    QRect viewport = m_area->viewport()->geometry();
    if (parentWidget() == m_area->viewport())
        viewport.moveTopLeft(QPoint());
    // QRect::right() is the last column inside, so right minus 15 with a width of 16 ends flush
    // with the viewport's edge.
    setGeometry(viewport.right() - 15, viewport.top(), 16, viewport.height());
    raise();
    QScrollBar* bar = m_area->verticalScrollBar();
    const double visibleHeight = bar->pageStep();
    const auto [before, after] = unloadedHeights();
    const double documentHeight = before + (bar->maximum() - bar->minimum() + visibleHeight) + after;
    const QRectF document(0, 0, 1, documentHeight);
    // While a drag goes beyond the held rows, the thumb stays under the pointer.
    const double top = m_pendingJump ? *m_pendingJump * (documentHeight - visibleHeight)
                                     : before + (bar->value() - bar->minimum());
    const QRectF visible(0, top, 1, visibleHeight);
    // The geometry still holds the position before this movement, so it has to be read before
    // compute() replaces it. The first refresh has no last value and counts as no movement.
    if (m_lastValue && *m_lastValue != bar->value()) {
        ++m_movementSerial;
        m_lastMovementStartedNearBottom = m_geometry.remainingToBottom <= nearBottom;
    }
    m_lastValue = bar->value();
    const QRectF drawn = thumbVisible() ? m_geometry.thumbRect : QRectF();
    m_geometry = HoverThumbGeometry::compute(document, visible, true, HoverThumbGeometry::track(QRectF(rect()), m_topInset));
    setVisible(m_geometry.canScroll);
    // The strip is transparent over the content: repainting it when the drawn thumb stays as it
    // was (or none is drawn) costs the window a paint of everything beneath it.
    if ((thumbVisible() ? m_geometry.thumbRect : QRectF()) != drawn)
        update();
}

void HoverScrollThumb::scrollToFraction(double fraction)
{
    if (!m_area)
        return;
    QScrollBar* bar = m_area->verticalScrollBar();
    const double f = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    const auto [before, after] = unloadedHeights();
    const double held = bar->maximum() - bar->minimum();
    // The position in the held content, negative above it. With 1000 unloaded before, a held range
    // of 500 and none after, a fraction of 0.5 gives 750 - 1000 = -250: the bar goes to its
    // minimum and 0.5 is kept as the jump.
    const double target = f * (before + held + after) - before;
    const bool beyond = (target < 0 && m_unloadedBefore > 0) || (target > held && m_unloadedAfter > 0);
    const std::optional<double> jump = beyond ? std::optional(f) : std::nullopt;
    const bool jumpChanged = jump != m_pendingJump;
    // Set before the bar moves, because setValue() runs refresh() through the bar's signal and
    // that reads the jump. An unchanged value sends no signal, hence the direct refresh below.
    m_pendingJump = jump;
    const int value = bar->minimum() + int(std::lround(std::clamp(target, 0.0, held)));
    if (value != bar->value())
        bar->setValue(value);
    else if (jumpChanged)
        refresh();
}

void HoverScrollThumb::reportUserScroll()
{
    if (m_movementSerial == m_reportedSerial)
        return;
    m_reportedSerial = m_movementSerial;
    const bool near = m_geometry.remainingToBottom <= nearBottom;
    // Repeats are dropped, unless the movement began on the other side of the threshold, as after
    // code scrolled the view in between.
    if (m_lastReportedNearBottom == near && m_lastMovementStartedNearBottom == near)
        return;
    m_lastReportedNearBottom = near;
    if (m_onUserScroll)
        m_onUserScroll(near);
}

bool HoverScrollThumb::eventFilter(QObject* watched, QEvent* event)
{
    // Only the area and its viewport are watched, and only while they live. The area's own
    // destructor still sends events (its focus) once it is no longer a scroll area, so nothing
    // here looks at the area but a resize.
    switch (event->type()) {
    case QEvent::Enter:
        m_hovering = true;
        update();
        break;
    case QEvent::Leave:
        m_hovering = underMouse();
        update();
        break;
    case QEvent::Wheel:
    case QEvent::KeyPress:
        // Scrolling by code never reports; the wheel and keys are the user's own.
        m_userInput = true;
        // The filter runs before the area handles the event, so the flag is reset from the event
        // queue, after the bar has moved; during a drag it stays set.
        QMetaObject::invokeMethod(this, [this] { m_userInput = m_dragging; }, Qt::QueuedConnection);
        break;
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        refresh();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void HoverScrollThumb::paintEvent(QPaintEvent*)
{
    if (!thumbVisible())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = DesignTokens::primaryLabel().in(this);
    color.setAlphaF(m_dragging ? 0.42f : 0.28f);
    QPainterPath path;
    path.addRoundedRect(m_geometry.thumbRect, 3, 3);
    p.fillPath(path, color);
}

void HoverScrollThumb::mousePressEvent(QMouseEvent* event)
{
    const QRectF hit = m_geometry.thumbRect.adjusted(-3, 0, 3, 0);
    if (!thumbVisible() || !hit.contains(event->position())) {
        event->ignore();
        return;
    }
    m_dragging = true;
    m_userInput = true;
    m_dragStartY = event->position().y();
    m_dragStartFraction = m_geometry.fraction;
    update();
}

void HoverScrollThumb::mouseMoveEvent(QMouseEvent* event)
{
    m_hovering = true;
    if (!m_dragging || m_geometry.travel <= 0)
        return;
    // Measured from where the press began, so rounding does not add up over moves: with a travel
    // of 200, 50 down from 0.25 gives 0.5.
    scrollToFraction(m_dragStartFraction + (event->position().y() - m_dragStartY) / m_geometry.travel);
}

void HoverScrollThumb::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
    m_userInput = false;
    // The jump is cleared before refresh(), which then puts the thumb back at the held position;
    // the handler runs last, with the saved fraction.
    if (const std::optional<double> jump = std::exchange(m_pendingJump, std::nullopt)) {
        refresh();
        if (m_onJump)
            m_onJump(*jump);
    }
    update();
}

} // namespace tessarin
