#pragma once

#include <QByteArray>
#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QPainter;

namespace tessarin {

// The bar waveform of a voice message: one rounded bar per sample, centred in its slot, the
// played part in full colour and the rest faded. Decorative; the bubble carries the description.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    WaveformView(QByteArray samples, double progress, QColor tint, QWidget* parent = nullptr);

    void setProgress(double progress);
    void setTint(const QColor& tint);
    double progress() const { return m_progress; }

    // The bars for a size: none for an empty size, one thin centred line without samples.
    static QPainterPath barsPath(const QSizeF& size, const QByteArray& samples);
    // The played fraction: 0 for a negative or not-a-number progress, at most 1.
    static double playedFraction(double progress);
    static void paint(QPainter& painter, const QRectF& rect, const QByteArray& samples, double progress,
                      const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray m_samples;
    double m_progress;
    QColor m_tint;
};

} // namespace tessarin
