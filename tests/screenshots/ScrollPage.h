#pragma once

#include <QImage>
#include <QPainter>

#include <random>

namespace tessarin::test {

// A tall page that never repeats: bands 2 to 8 rows high, each a row of blocks in random
// colours, so every row differs from its neighbours and every block is wider than the 96
// columns a frame is narrowed to. Channels stay within [low, high]. With `period` above 0 the
// page repeats every `period` rows, like a list of identical items.
inline QImage scrollPage(int width, int height, unsigned seed, int period = 0, int low = 30, int high = 225)
{
    std::mt19937 random(seed);
    auto between = [&random](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
    QImage page(width, height, QImage::Format_RGB32);
    const int bandsUntil = period > 0 ? std::min(period, height) : height;
    for (int top = 0; top < bandsUntil;) {
        const int rows = std::min(between(2, 8), bandsUntil - top);
        QPainter painter(&page);
        for (int left = 0; left < width;) {
            const int columns = std::min(std::max(between(width / 12, width / 5), 2), width - left);
            painter.fillRect(left, top, columns, rows, QColor(between(low, high), between(low, high), between(low, high)));
            left += columns;
        }
        top += rows;
    }
    if (period > 0) {
        QPainter painter(&page);
        for (int top = period; top < height; top += period)
            painter.drawImage(QPoint(0, top), page.copy(0, 0, width, period));
    }
    return page;
}

// The frame the region shows with the page scrolled to `top`; a fixed header or footer drawn
// over its first or last rows.
inline QImage scrollFrame(const QImage& page, int top, int width, int height, const QImage& header = {},
                          const QImage& footer = {})
{
    QImage frame = page.copy(0, top, width, height);
    QPainter painter(&frame);
    if (!header.isNull())
        painter.drawImage(QPoint(0, 0), header);
    if (!footer.isNull())
        painter.drawImage(QPoint(0, height - footer.height()), footer);
    return frame;
}

// Both pictures in one format, so that equality means equal pixels.
inline bool samePixels(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_ARGB32_Premultiplied) == b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace tessarin::test
