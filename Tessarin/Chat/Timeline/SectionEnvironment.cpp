/*
 * Gathers the settings that rows are drawn with into one comparable value; without a widget, the
 * locale is the default one and the remaining widget-derived fields keep their defaults.
 */
#include "Tessarin/Chat/Timeline/SectionEnvironment.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QWidget>

namespace tessarin {

SectionEnvironment SectionEnvironment::of(const QWidget* widget, double textScale, bool reduceMotion)
{
    SectionEnvironment environment;
    environment.textScale = textScale;
    environment.reduceMotion = reduceMotion;
    environment.locale = QLocale().name();
    if (!widget)
        return environment;
    environment.dark = DesignTokens::appearanceOf(widget) == Appearance::dark;
    // A changed palette gets a new key, so comparing environments needs no comparison of colours.
    environment.paletteKey = widget->palette().cacheKey();
    environment.locale = widget->locale().name();
    environment.layoutDirection = widget->layoutDirection();
    environment.enabled = widget->isEnabled();
    return environment;
}

} // namespace tessarin
