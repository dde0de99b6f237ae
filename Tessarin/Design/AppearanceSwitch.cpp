#include "Tessarin/Design/AppearanceSwitch.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

namespace tessarin {

void switchAppearance(Appearance appearance)
{
    QApplication::setPalette(DesignTokens::palette(appearance));
    // Tooltips take their own palette, the platform's unless told, and keep it while shown.
    QToolTip::setPalette(DesignTokens::palette(appearance));
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->setPalette(QApplication::palette());
    // Setting a style sheet again polishes the widget and its children in the new palette.
    for (QWidget* widget : QApplication::allWidgets()) {
        const QString sheet = widget->styleSheet();
        if (!sheet.isEmpty())
            widget->setStyleSheet(sheet);
    }
}

} // namespace tessarin
