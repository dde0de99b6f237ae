/*
 * Colours a button through its palette, leaving the Disabled group untouched.
 */
#include "Tessarin/Design/ProminentButton.h"

#include <QColor>
#include <QPalette>
#include <QPushButton>

namespace tessarin::ProminentButton {

void tint(QPushButton* button, const QColor& color)
{
    QPalette palette = button->palette();
    // Inactive is set along with Active, so the button keeps its tint when its window loses focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, color);
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    button->setPalette(palette);
}

} // namespace tessarin::ProminentButton
