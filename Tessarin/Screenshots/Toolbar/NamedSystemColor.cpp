/*
 * Builds the six fixed annotation colours and finds a colour's name again from its value. Each
 * factory stores only the source text, marked for extraction; localizedName looks up the
 * translation at every call, so the structure itself holds no language.
 */
#include "Tessarin/Screenshots/Toolbar/NamedSystemColor.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QCoreApplication>

namespace tessarin {

namespace {
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }
} // namespace

QString NamedSystemColor::localizedName() const { return QCoreApplication::translate("NamedSystemColor", name); }

// The light appearance's values of the platform colours.
NamedSystemColor NamedSystemColor::red() { return {DesignTokens::systemRed().light, QT_TRANSLATE_NOOP("NamedSystemColor", "红色")}; }
NamedSystemColor NamedSystemColor::yellow() { return {rgb(1.0, 0.8, 0.0), QT_TRANSLATE_NOOP("NamedSystemColor", "黄色")}; }
NamedSystemColor NamedSystemColor::green() { return {rgb(0.204, 0.78, 0.349), QT_TRANSLATE_NOOP("NamedSystemColor", "绿色")}; }
NamedSystemColor NamedSystemColor::blue() { return {rgb(0.0, 0.478, 1.0), QT_TRANSLATE_NOOP("NamedSystemColor", "蓝色")}; }
NamedSystemColor NamedSystemColor::white() { return {QColor(Qt::white), QT_TRANSLATE_NOOP("NamedSystemColor", "白色")}; }
NamedSystemColor NamedSystemColor::black() { return {QColor(Qt::black), QT_TRANSLATE_NOOP("NamedSystemColor", "黑色")}; }

QString NamedSystemColor::nameOf(const QColor& color)
{
    for (const NamedSystemColor& named : {red(), yellow(), green(), blue(), white(), black()}) {
        // The comparison is exact on 16-bit channels. Green's 0.204 is held as 13369, whereas
        // 8-bit 52 widens to 13364, so a colour rebuilt from 8-bit values may find no name.
        if (named.color == color)
            return named.localizedName();
    }
    return {};
}

} // namespace tessarin
