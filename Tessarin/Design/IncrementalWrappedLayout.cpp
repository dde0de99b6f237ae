#include "Tessarin/Design/IncrementalWrappedLayout.h"

#include "Tessarin/Design/EmojiStandIns.h"
#include "Tessarin/Design/LineBreaks.h"

#include <QTextOption>

#include <algorithm>

namespace tessarin {

namespace {

// What a step lays out: shaping costs about a character's length, and each line costs as much
// again as a few characters (Qt shapes a line break as a text of its own). About 2 ms here.
constexpr qsizetype stepCost = 4000;
constexpr qsizetype lineCost = 8;

} // namespace

IncrementalWrappedLayout::IncrementalWrappedLayout(const QString& text, const QFont& font, double width,
                                                   const QList<QTextLayout::FormatRange>& formats, ColourEmoji emoji)
    : m_layout(std::make_unique<QTextLayout>(text, font)), m_width(std::max(width, 1.0))
{
    QTextOption option;
    option.setWrapMode(wrapModeFor(text));
    m_layout->setTextOption(option);
    // Kept for painting: without its glyphs each paint shapes the text again (and Qt reloads a
    // colour emoji's bitmap at every shaping).
    m_layout->setCacheEnabled(true);
    if (emoji == ColourEmoji::asStandIns)
        layOutEmojiAsStandIns(*m_layout, formats);
    else if (!formats.isEmpty())
        m_layout->setFormats(formats);
    m_layout->beginLayout();
}

bool IncrementalWrappedLayout::layOutLine()
{
    if (m_complete)
        return false;
    QTextLine line = m_layout->createLine();
    if (!line.isValid()) {
        m_layout->endLayout();
        m_complete = true;
        return false;
    }
    line.setLineWidth(m_width);
    line.setPosition(QPointF(0, m_height));
    m_height += line.height();
    m_length = line.textStart() + line.textLength();
    return true;
}

void IncrementalWrappedLayout::layOutTo(double bottom)
{
    while (m_height < bottom && layOutLine()) {
    }
}

void IncrementalWrappedLayout::layOutStep()
{
    for (qsizetype cost = 0; cost < stepCost;) {
        const qsizetype start = m_length;
        if (!layOutLine())
            return;
        cost += m_length - start + lineCost;
    }
}

void IncrementalWrappedLayout::layOutAll()
{
    while (layOutLine()) {
    }
}

std::unique_ptr<QTextLayout> IncrementalWrappedLayout::take()
{
    layOutAll();
    return std::move(m_layout);
}

} // namespace tessarin
