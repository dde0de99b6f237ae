#pragma once

#include "Tessarin/Design/EstimatedLines.h"
#include "Tessarin/Moments/MomentCellLayout.h"
#include "Tessarin/Moments/MomentCellText.h"

namespace tessarin {

// About the height a cell's layout takes, from its texts' lengths without shaping them, with the
// fonts measured once for all the cells of a feed: a feed of hundreds of posts lays out only the
// cells in view and estimates the others.
class MomentCellEstimator {
public:
    MomentCellEstimator();
    int height(const MomentItem& item, const MomentCellLayout::Options& options) const;

private:
    struct Font {
        explicit Font(const QFont& font);
        TextAdvances advances;
        double lineHeight;
    };
    MomentCellLayout::FontMeasures m_fonts;
    // Each text's font, measured once (MomentCellLayout::textFont).
    Font m_body;
    Font m_likes;
    Font m_deletionError;
    MomentCellText::CommentHeightGuess m_comments;
};

} // namespace tessarin
