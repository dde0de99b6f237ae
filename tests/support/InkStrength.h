#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tessarin::test {

inline double colourDistance(const QColor& a, const QColor& b)
{
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// `ink` laid over the opaque `background`, as a painter composes a translucent colour.
inline QColor laidOver(const QColor& ink, const QColor& background)
{
    const double a = ink.alphaF();
    const auto mix = [a](int front, int back) { return int(std::lround(front * a + back * (1 - a))); };
    return QColor(mix(ink.red(), background.red()), mix(ink.green(), background.green()),
                  mix(ink.blue(), background.blue()));
}

// How far the pixel of `area` farthest from `background` lies from it: a text drawn in a
// translucent colour gets no farther than that colour laid over the background.
inline double strongestInk(const QImage& drawn, const QRect& area, const QColor& background)
{
    double strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, colourDistance(drawn.pixelColor(x, y), background));
    return strongest;
}

// The strongest ink of `widget` in `drawn`, a grab of `window`, against the widget's top-left
// pixel as its background.
inline double strongestInkOf(const QImage& drawn, const QWidget* window, const QWidget* widget)
{
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return strongestInk(drawn, area, drawn.pixelColor(area.topLeft()));
}

// How strong `ink` is when laid over the top-left pixel of `widget` in `drawn`.
inline double inkStrengthOver(const QImage& drawn, const QWidget* window, const QWidget* widget, const QColor& ink)
{
    const QColor background = drawn.pixelColor(widget->mapTo(window, QPoint(0, 0)));
    return colourDistance(laidOver(ink, background), background);
}

// Each of `labels`, in `drawn`, a grab of `window`, is inked in the translucent `ink`: drawn at
// all, and no stronger than that colour laid over its background.
inline void expectInkedIn(const QImage& drawn, const QWidget* window, const QList<const QLabel*>& labels,
                          const QColor& ink)
{
    for (const QLabel* label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        const double expected = inkStrengthOver(drawn, window, label, ink);
        const double drawnInk = strongestInkOf(drawn, window, label);
        EXPECT_GT(drawnInk, expected / 2);
        EXPECT_LT(drawnInk, expected + 16);
    }
}

} // namespace tessarin::test
