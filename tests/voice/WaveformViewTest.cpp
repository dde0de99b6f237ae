#include "Tessarin/Voice/WaveformView.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace tessarin;

namespace {

QList<QRectF> bars(const QPainterPath& path)
{
    QList<QRectF> rects;
    for (const QPolygonF& polygon : path.toSubpathPolygons())
        rects.append(polygon.boundingRect());
    return rects;
}

TEST(WaveformView, BarsSitCentredInTheirSlots)
{
    // No samples: one thin line across the whole width.
    QList<QRectF> line = bars(WaveformView::barsPath({100, 18}, {}));
    ASSERT_EQ(line.size(), 1);
    EXPECT_NEAR(line[0].width(), 100, 0.01);
    EXPECT_NEAR(line[0].height(), 2, 0.01);
    EXPECT_NEAR(line[0].top(), 8, 0.01);
    EXPECT_NEAR(bars(WaveformView::barsPath({100, 1.5}, {}))[0].height(), 1.5, 0.01);

    // Silent bars keep the minimum height; a full bar the whole height.
    QByteArray samples(60, '\0');
    samples[10] = char(255);
    const QList<QRectF> drawn = bars(WaveformView::barsPath({180, 18}, samples));
    ASSERT_EQ(drawn.size(), 60);
    EXPECT_NEAR(drawn[0].height(), 2, 0.01);
    EXPECT_NEAR(drawn[10].height(), 18, 0.01);
    EXPECT_NEAR(drawn[10].top(), 0, 0.01);
    // Slots of 3 points: bars 1.95 wide, centred.
    EXPECT_NEAR(drawn[0].width(), 1.95, 0.01);
    EXPECT_NEAR(drawn[1].center().x(), 4.5, 0.01);

    // Wide slots never make bars wider than 3 points.
    EXPECT_NEAR(bars(WaveformView::barsPath({600, 18}, samples))[0].width(), 3, 0.01);
    EXPECT_TRUE(WaveformView::barsPath({0, 18}, samples).isEmpty());
    EXPECT_TRUE(WaveformView::barsPath({100, 0}, samples).isEmpty());
}

TEST(WaveformView, PlayedFraction)
{
    const std::pair<double, double> cases[] = {
        {0, 0}, {0.25, 0.25}, {1, 1}, {3, 1}, {-0.5, 0}, {std::nan(""), 0}, {INFINITY, 0},
    };
    for (const auto& [progress, fraction] : cases)
        EXPECT_EQ(WaveformView::playedFraction(progress), fraction) << progress;
}

TEST(WaveformView, ThePlayedPartIsFullColourAndTheRestFaded)
{
    WaveformView view(QByteArray(60, char(255)), 0.5, Qt::black);
    view.resize(180, 18);
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const auto alphaAt = [&](int x) { return qAlpha(image.pixel(x, 9)); };
    // Bar 5 (played) and bar 50 (not), at their centres.
    EXPECT_GT(alphaAt(16), 240);
    EXPECT_NEAR(alphaAt(151), 0.35 * 255, 6);
}

} // namespace
