/*
 * Draws a waveform as one path filled twice: faded over the full width, then in full tint under a
 * clip that ends at the played fraction. The setters store a value and ask for a repaint;
 * paintEvent() passes the stored state to the static paint(), which other painters can use without
 * a widget.
 */
#include "Tessarin/Voice/WaveformView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessarin {

WaveformView::WaveformView(QByteArray samples, double progress, QColor tint, QWidget* parent)
    : QWidget(parent), m_samples(std::move(samples)), m_progress(progress), m_tint(tint)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WaveformView::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void WaveformView::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

QPainterPath WaveformView::barsPath(const QSizeF& size, const QByteArray& samples)
{
    QPainterPath path;
    const double w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return path;
    const double minimum = std::min(2.0, h);
    if (samples.isEmpty()) {
        path.addRoundedRect(QRectF(0, (h - minimum) / 2, w, minimum), minimum / 2, minimum / 2);
        return path;
    }
    const double slot = w / samples.size();
    // At width 300 with 60 samples a slot is 5, the bar is capped at 3 and the inset is 1; at
    // width 180 they are 3, 1.95 and 0.525.
    const double bar = std::min(0.65 * slot, 3.0);
    const double inset = (slot - bar) / 2;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        // char may be signed, so without quint8 a loud sample such as 200 could turn negative.
        // Silence still gets the minimum height.
        const double height = std::max(h * quint8(samples[i]) / 255.0, minimum);
        path.addRoundedRect(QRectF(inset + slot * double(i), (h - height) / 2, bar, height), bar / 2, bar / 2);
    }
    return path;
}

double WaveformView::playedFraction(double progress)
{
    // Infinity counts as nothing played, too.
    if (!std::isfinite(progress) || progress < 0)
        return 0;
    return std::min(progress, 1.0);
}

void WaveformView::paint(QPainter& painter, const QRectF& rect, const QByteArray& samples, double progress,
                         const QColor& tint)
{
    const QPainterPath path = barsPath(rect.size(), samples);
    if (path.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    QColor faded = tint;
    faded.setAlphaF(tint.alphaF() * 0.35f);
    painter.fillPath(path, faded);
    // The clip may cut through a bar, so progress moves smoothly rather than bar by bar.
    painter.setClipRect(QRectF(0, 0, rect.width() * playedFraction(progress), rect.height()));
    painter.fillPath(path, tint);
    painter.restore();
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_samples, m_progress, m_tint);
}

} // namespace tessarin
