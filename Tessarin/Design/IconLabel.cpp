/*
 * Lays out an icon and a title side by side and can hide the title, whose text then serves as the
 * tooltip.
 */
#include "Tessarin/Design/IconLabel.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tessarin {

IconLabel::IconLabel(const QString& title, AppIcon icon, AppIconVariant variant, double size, QWidget* parent)
    : QWidget(parent), m_icon(new AppIconView(icon, variant, size, this)), m_title(new QLabel(title, this))
{
    // Without this the label would guess the format, and a title that looks like markup could be
    // rendered as rich text.
    m_title->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    setAccessibleName(title);
}

void IconLabel::setIconOnly(bool iconOnly)
{
    m_title->setVisible(!iconOnly);
    setPlainToolTip(this, iconOnly ? m_title->text() : QString());
}

} // namespace tessarin
