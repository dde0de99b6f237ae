#pragma once

#include <QImage>

#include <optional>
#include <vector>

namespace tessarin {

// A frame narrowed to a few grey columns but with every one of its rows, so that vertical
// offsets found on it are exact in frame rows.
struct ScrollFrameProfile {
    static constexpr int coarseWidth = 96;
    static constexpr int fineWidth = 512;
    // A row whose grey values span more than this carries something to match on.
    static constexpr int texturedRange = 19;

    int width = 0;
    int height = 0;
    std::vector<quint8> bytes;  // width × height, rows from the top, no padding
    std::vector<bool> textured; // one per row

    // The smaller of `targetWidth` and the image's width; nothing for an empty image.
    static std::optional<ScrollFrameProfile> make(const QImage& image, int targetWidth);

    // Columns left out at both sides of every comparison: a twentieth of the width, none on
    // narrow profiles.
    int margin() const { return width > 23 ? width / 20 : 0; }
    // Mean absolute grey difference between this profile's row `row` and `other`'s row
    // `otherRow` over the columns inside the margins; both profiles have the same width.
    double rowDifference(int row, const ScrollFrameProfile& other, int otherRow) const;
};

} // namespace tessarin
