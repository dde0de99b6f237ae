#pragma once

#include <QImage>

#include <optional>

namespace tessarin {

// How far the content of one picture moved against another of the same size, estimated by phase
// correlation on a reduced grey copy of both (at most 64 columns and 256 rows). Made for
// scrolled content: vertical shifts up to the full height, sideways ones of a few pixels. The
// estimate is coarse, within about one block of the reduction, so callers refine it.
struct ImageTranslation {
    // moving(x, y) shows what reference(x + dx, y + dy) showed.
    double dx = 0;
    double dy = 0;
};

class TranslationalImageRegistration {
public:
    static constexpr int maximumColumns = 64;
    static constexpr int maximumRows = 256;

    // Nothing for pictures of different or empty size, or pictures without any contrast.
    static std::optional<ImageTranslation> estimate(const QImage& reference, const QImage& moving);
};

} // namespace tessarin
