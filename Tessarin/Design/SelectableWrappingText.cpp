/*
 * Shows read-only text without scroll bars and tells layouts how much room it needs at a given
 * width. Size questions are answered from a separate document, with results cached until the text
 * or font differs from those measured. The measuring document must lay text out as the shown one
 * does, so margin, font and wrapping have to match.
 */
#include "Tessarin/Design/SelectableWrappingText.h"

#include "Tessarin/Design/AppearanceFollower.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tessarin {

// The widest value must be at least 1, because sizeHint clamps between 1 and it.
SelectableWrappingText::SelectableWrappingText(const QFont& font, const ColorToken& token, int widest) : m_widest(widest)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(0, 0, 0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No keyboard selection: it would show a caret in a text that can never be edited.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::ClickFocus);
    setTabChangesFocus(true);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    setFont(font);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts consult heightForWidth only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followAppearance(this, this, [this, token](Appearance appearance) {
        // Starts from the current palette so that roles other than Base and Text, such as the
        // selection colours, survive.
        QPalette p = palette();
        p.setBrush(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, token.resolve(appearance));
        setPalette(p);
    });
}

void SelectableWrappingText::setText(const QString& text)
{
    if (text == m_text)
        return;
    // Stored before updateGeometry, since the measurements that follow read m_text, not the shown
    // document.
    m_text = text;
    setPlainText(text);
    updateGeometry();
}

QStringList SelectableWrappingText::shownLines() const
{
    QStringList lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // Line starts count from the beginning of their block, so they index the block's text
        // directly.
        for (int i = 0; i < layout->lineCount(); ++i)
            lines.append(block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()));
    }
    return lines;
}

// Runs ahead of every cache read. Comparing font and text here means a font change needs no
// handler of its own to drop old sizes.
void SelectableWrappingText::forgetMeasures() const
{
    if (font() == m_measuredFont && m_text == m_measuredText)
        return;
    m_heights.clear();
    m_idealWidth.reset();
    m_measuredFont = font();
    m_measuredText = m_text;
}

// A document apart from the shown one, so trying out a width does not lay the visible text out
// again.
std::unique_ptr<QTextDocument> SelectableWrappingText::measurement() const
{
    auto measured = std::make_unique<QTextDocument>();
    measured->setDocumentMargin(0);
    measured->setDefaultFont(font());
    measured->setDefaultTextOption(document()->defaultTextOption());
    measured->setPlainText(m_text);
    return measured;
}

int SelectableWrappingText::heightForWidth(int width) const
{
    forgetMeasures();
    for (const QPoint& known : m_heights)
        if (known.x() == width)
            return known.y();
    const std::unique_ptr<QTextDocument> measured = measurement();
    // A negative text width would mean no wrapping at all, so widths below 1 are laid out at 1.
    measured->setTextWidth(std::max(1, width));
    // Rounded up so the last line is not cut, 33.2 becoming 34, and never below one line, even for
    // empty text.
    const int height = std::max(fontMetrics().lineSpacing(), int(std::ceil(measured->documentLayout()->documentSize().height())));
    // Holds eight widths and drops the one measured first, however recently it was asked for.
    if (m_heights.size() == 8)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

QSize SelectableWrappingText::sizeHint() const
{
    forgetMeasures();
    if (!m_idealWidth) {
        // The text's own layout tells the width its lines need unwrapped (an advance alone can
        // fall short of it by the caret's pixel, and the last letter would wrap).
        const std::unique_ptr<QTextDocument> measured = measurement();
        measured->setTextWidth(m_widest);
        // An ideal width of 120.3 becomes 122; with a widest of 100 the clamp below then gives
        // 100, and the height is taken at that final width.
        m_idealWidth = int(std::ceil(measured->idealWidth())) + 1;
    }
    const int width = std::clamp(*m_idealWidth, 1, m_widest);
    return {width, heightForWidth(width)};
}

// Replaces the larger minimum of a scroll area, so layouts can squeeze the text narrow.
QSize SelectableWrappingText::minimumSizeHint() const
{
    return {1, fontMetrics().lineSpacing()};
}

void SelectableWrappingText::wheelEvent(QWheelEvent* event)
{
    // The text is always shown whole: scrolling belongs to the view around it, and a read-only
    // text view would zoom with the control key.
    event->ignore();
}

} // namespace tessarin
