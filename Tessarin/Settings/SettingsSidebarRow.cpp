/*
 * Paints a checkable button by hand: QAbstractButton keeps the checked state and emits the clicks,
 * while paintEvent() turns that state, the stored text and the page's icon into pixels.
 */
#include "Tessarin/Settings/SettingsSidebarRow.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QPainter>

namespace tessarin {

namespace {
constexpr int rowHeight = 44;
constexpr int sidePadding = 18;
constexpr int iconFrame = 22;
constexpr double glyphSize = 20;
constexpr int gap = 12;
} // namespace

SettingsSidebarRow::SettingsSidebarRow(SettingsPage page, QWidget* parent) : QAbstractButton(parent), m_page(page)
{
    setCheckable(true);
    // Auto-exclusive buttons uncheck one another only among siblings, so the rows must share a
    // parent to act as one group.
    setAutoExclusive(true);
    setText(SettingsPages::title(page));
    setAccessibleName(text());
    setFont(Typography::systemFont(15));
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QSize SettingsSidebarRow::sizeHint() const { return {180, rowHeight}; }

void SettingsSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked())
        painter.fillRect(rect(), DesignTokens::selection().in(this));
    const QColor foreground = isChecked() ? QColor(Qt::white) : DesignTokens::primaryLabel().in(this);
    // The 20 px glyph is centred in its 22 px frame, so x is 18 + 1 = 19; in the 44 px row y is
    // 12.
    const QRectF icon(sidePadding + (iconFrame - glyphSize) / 2, (height() - glyphSize) / 2, glyphSize, glyphSize);
    AppIconView::paint(painter, icon, SettingsPages::icon(m_page), AppIconVariant::outline, foreground);
    painter.setPen(foreground);
    painter.setFont(font());
    // At a width of 180 the text starts at 18 + 22 + 12 = 52 and gets 180 - 36 - 22 - 12 = 110 px;
    // a longer title ends in an ellipsis.
    const QRect textRect(sidePadding + iconFrame + gap, 0, width() - 2 * sidePadding - iconFrame - gap, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

} // namespace tessarin
