#pragma once

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tessarin::test {

// Two pictures of a text alike to the eye: the same size, and each pixel within 2 of the other's
// in every channel. A line's colour emoji are drawn over it after its other glyphs, and where the
// edges of an emoji and its neighbour's picture overlap they blend a unit apart from a line drawn
// glyph after glyph; a glyph a pixel out of place differs by far more.
inline ::testing::AssertionResult drawnAlike(const QImage& drawn, const QImage& expected)
{
    if (drawn.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes differ";
    const QImage a = drawn.convertToFormat(QImage::Format_ARGB32);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int difference = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (difference > 2)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs by " << difference;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace tessarin::test
