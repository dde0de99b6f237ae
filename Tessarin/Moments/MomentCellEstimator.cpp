/*
 * Estimates a cell's height by running the same layout code as the real cell, with only the text
 * measuring replaced by guesses. Spacing, images and buttons therefore follow the same rules as
 * the real layout, and a change there needs no second edit here.
 */
#include "Tessarin/Moments/MomentCellEstimator.h"

#include "Tessarin/Model/MomentItem.h"

#include <QFontMetricsF>

#include <cmath>

namespace tessarin {

MomentCellEstimator::Font::Font(const QFont& font) : advances(font), lineHeight(QFontMetricsF(font).height()) {}

MomentCellEstimator::MomentCellEstimator()
    : m_body(MomentCellLayout::textFont(MomentCellLayout::Text::body)),
      m_likes(MomentCellLayout::textFont(MomentCellLayout::Text::likes)),
      m_deletionError(MomentCellLayout::textFont(MomentCellLayout::Text::deletionError))
{
}

int MomentCellEstimator::height(const MomentItem& item, const MomentCellLayout::Options& options) const
{
    MomentCellLayout::Measures measures;
    measures.fonts = &m_fonts;
    measures.commentHeight = [&](qsizetype index, int width) { return m_comments(item.comments[index], width); };
    measures.textHeight = [this](MomentCellLayout::Text kind, const QString& text, int width) {
        const Font& font = kind == MomentCellLayout::Text::body    ? m_body
                           : kind == MomentCellLayout::Text::likes ? m_likes
                                                                    : m_deletionError;
        // Rounded up once for the whole text, not per line: three lines of 17.5 give 52.5, hence
        // 53.
        return int(std::ceil(double(estimatedLines(text, font.advances, width)) * font.lineHeight));
    };
    return MomentCellLayout::make(item, options, measures).height;
}

} // namespace tessarin
