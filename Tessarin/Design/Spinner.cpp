/*
 * Draws twelve fading spokes and moves the fade one spoke per timer tick, with the timer started
 * on show and stopped on hide.
 */
#include "Tessarin/Design/Spinner.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QPainter>
#include <QtMath>

namespace tessarin {

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    // Twelve steps of 80 ms make a turn of about 0.96 seconds.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const double r = m_diameter / 2.0;
    QColor c = DesignTokens::secondaryLabel().in(this);
    for (int i = 0; i < 12; ++i) {
        // Adding 12 keeps the remainder from going negative. With m_step 3, spoke 3 gets alpha
        // 0.15 and spoke 2, at remainder 11, gets 1.0.
        c.setAlphaF(float(0.15 + 0.85 * ((i - m_step + 12) % 12) / 11.0));
        p.setPen(QPen(c, std::max(1.2, r / 5), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
        p.rotate(30);
    }
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace tessarin
