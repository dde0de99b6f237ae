/*
 * Builds and colours the flat, clickable rows of the contact card.
 */
#include "Tessarin/Contacts/ContactCardRows.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tessarin {

QPushButton* contactCardRowButton(QHBoxLayout*& row)
{
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    // The layout goes back through the reference and belongs to the button, so the caller fills it
    // but does not delete it.
    row = new QHBoxLayout(button);
    row->setContentsMargins(0, 2, 0, 2);
    return button;
}

QColor contactCardTertiary(const QWidget* widget)
{
    QColor c = DesignTokens::secondaryLabel().in(widget);
    // Scales the token's own alpha: 0.5 becomes 0.3.
    c.setAlphaF(c.alphaF() * 0.6f);
    return c;
}

void setContactCardTextColor(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

} // namespace tessarin
