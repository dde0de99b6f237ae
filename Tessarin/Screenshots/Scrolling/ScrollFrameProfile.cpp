/*
 * Shrinks each row of an image to a few averaged grey values and measures how far two such rows
 * differ. make() works row by row: it spreads every source pixel's grey over the target columns,
 * rounds the sums into bytes and records whether the row has enough contrast to match on.
 * rowDifference() then compares rows of two finished profiles of equal width.
 */
#include "Tessarin/Screenshots/Scrolling/ScrollFrameProfile.h"

#include <algorithm>
#include <cstdlib>

namespace tessarin {

std::optional<ScrollFrameProfile> ScrollFrameProfile::make(const QImage& source, int targetWidth)
{
    const int columns = std::min(targetWidth, source.width());
    const int rows = source.height();
    if (columns < 1 || rows < 1)
        return std::nullopt;
    // Transparent pixels count as over black, as drawing into an opaque grey bitmap would.
    QImage image = source;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A conversion that cannot get its memory yields a null image, whose scan lines must not be
    // read.
    if (image.isNull())
        return std::nullopt;
    ScrollFrameProfile profile;
    profile.width = columns;
    profile.height = rows;
    profile.bytes.resize(size_t(columns) * rows);
    profile.textured.resize(size_t(rows));
    const qint64 sourceWidth = image.width();
    std::vector<qint64> sums(static_cast<size_t>(columns));
    for (int y = 0; y < rows; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::fill(sums.begin(), sums.end(), 0);
        // Area averaging: source column x spans [x·columns, (x+1)·columns) and target column j
        // spans [j·sourceWidth, (j+1)·sourceWidth) on a common scale.
        for (qint64 x = 0; x < sourceWidth; ++x) {
            const qint64 grey = qGray(line[x]);
            qint64 from = x * columns;
            const qint64 to = from + columns;
            // A pixel that straddles a column border is split by overlap. With 5 source pixels and
            // 2 columns, pixel 2 spans 4 to 6 and gives weight 1 to each column.
            while (from < to) {
                const qint64 column = from / sourceWidth;
                const qint64 end = std::min(to, (column + 1) * sourceWidth);
                sums[size_t(column)] += grey * (end - from);
                from = end;
            }
        }
        quint8* target = profile.bytes.data() + size_t(y) * columns;
        int lowest = 255;
        int highest = 0;
        for (int j = 0; j < columns; ++j) {
            // Each column's weights add up to sourceWidth, so this is the mean; adding half the
            // divisor first rounds to nearest.
            const int value = int((sums[size_t(j)] + sourceWidth / 2) / sourceWidth);
            target[j] = quint8(value);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        profile.textured[size_t(y)] = highest - lowest > texturedRange;
    }
    return profile;
}

double ScrollFrameProfile::rowDifference(int row, const ScrollFrameProfile& other, int otherRow) const
{
    // At width 96 the margin is 4, so 88 columns are compared and the sum is divided by 88.
    const int m = margin();
    const quint8* a = bytes.data() + size_t(row) * width;
    const quint8* b = other.bytes.data() + size_t(otherRow) * other.width;
    int sum = 0;
    for (int x = m; x < width - m; ++x)
        sum += std::abs(int(a[x]) - int(b[x]));
    return double(sum) / double(width - 2 * m);
}

} // namespace tessarin
