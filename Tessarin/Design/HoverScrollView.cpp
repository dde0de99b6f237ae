/*
 * Builds a frameless scroll area with the hover thumb in place of its bar. When asked to keep the
 * bottom, it returns to the end after a range change or resize if it stood there before.
 */
#include "Tessarin/Design/HoverScrollView.h"

#include "Tessarin/Design/HoverScrollThumb.h"

#include <QResizeEvent>
#include <QScrollBar>

namespace tessarin {

HoverScrollView::HoverScrollView(QWidget* parent, QString accessibilityLabel)
    : QScrollArea(parent), m_thumb(new HoverScrollThumb(this, std::move(accessibilityLabel)))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // Tracked even while the option is off, so that switching it on compares with the right
        // maximum. It begins at 0, so with the option on a fresh view goes to the bottom.
        const int previous = m_lastMaximum;
        m_lastMaximum = maximum;
        if (m_preserveBottom)
            keepBottom(previous, verticalScrollBar()->value());
    });
}

void HoverScrollView::setOnUserScroll(std::function<void(bool)> handler)
{
    m_thumb->setOnUserScroll(std::move(handler));
}

void HoverScrollView::setIndicatorTopInset(double inset)
{
    m_thumb->setTopInset(inset);
}

void HoverScrollView::keepBottom(int previousMaximum, int previousValue)
{
    // At the end before the change (within 2 points): stay at the end.
    if (previousMaximum - previousValue <= 2)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void HoverScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    // Read before the base class lays out again, which can change the range.
    const bool atEnd = bar->maximum() - bar->value() <= 2;
    QScrollArea::resizeEvent(event);
    if (m_preserveBottom && atEnd)
        bar->setValue(bar->maximum());
    m_thumb->refresh();
}

bool HoverScrollView::eventFilter(QObject* watched, QEvent* event)
{
    return QScrollArea::eventFilter(watched, event);
}

} // namespace tessarin
