/*
 * Lays out a fixed-height row of icon cells from a table that pairs each glyph and label with a
 * pointer to one member of Actions. A click looks that member up in m_actions at that moment, so
 * actions set after construction work without reconnecting, and an empty one is skipped. Enabling
 * is passed on to the cells, which choose their own glyph colour when they paint.
 */
#include "Tessarin/Chat/Selection/MacSelectionToolbar.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tessarin {

namespace {

// One cell: the glyph centred, the whole cell clickable.
class ToolbarButton : public QAbstractButton {
public:
    ToolbarButton(AppIcon icon, const QString& label, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(icon)
    {
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumWidth(24);
        // A click on a cell leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour = isEnabled() ? DesignTokens::primaryLabel().in(this) : DesignTokens::secondaryLabel().in(this);
        // Disabled cells are dimmed twice: the secondary colour, then half its alpha, so 0.6 would
        // become 0.3.
        if (!isEnabled())
            colour.setAlphaF(colour.alphaF() * 0.5);
        // Centres the glyph: in a cell 74 wide and 56 high it starts at (25, 16).
        const QRectF glyph(QPointF(width() - 24, height() - 24) / 2, QSizeF(24, 24));
        AppIconView::paint(painter, glyph, m_icon, AppIconVariant::outline, colour);
    }

private:
    AppIcon m_icon;
};

} // namespace

MacSelectionToolbar::MacSelectionToolbar(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct {
        AppIcon icon;
        QString label;
        std::function<void()> Actions::*action;
    } cells[] = {
        {AppIcon::forward, tr("转发"), &Actions::onForward},  {AppIcon::copy, tr("复制"), &Actions::onCopy},
        {AppIcon::favorites, tr("收藏"), &Actions::onFavorite}, {AppIcon::trash, tr("删除"), &Actions::onDelete},
        {AppIcon::ellipsis, tr("更多"), &Actions::onMore},
    };
    for (const auto& cell : cells) {
        auto* button = new ToolbarButton(cell.icon, cell.label, this);
        // The member pointer is copied into the handler because the cells table ends with the
        // constructor.
        connect(button, &QAbstractButton::clicked, this, [this, action = cell.action] {
            if (m_actions.*action)
                (m_actions.*action)();
        });
        row->addWidget(button, 1);
        m_buttons.append(button);
    }
}

void MacSelectionToolbar::setEnabledState(bool enabled)
{
    m_enabled = enabled;
    for (QAbstractButton* button : std::as_const(m_buttons))
        button->setEnabled(enabled);
}

void MacSelectionToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // Drawn after the background, which would otherwise cover this line.
    painter.fillRect(QRect(0, 0, width(), 1), DesignTokens::separator().in(this));
}

} // namespace tessarin
