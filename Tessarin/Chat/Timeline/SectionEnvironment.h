#pragma once

#include <QLocale>
#include <QString>

class QWidget;

namespace tessarin {

// What the rows of a list are drawn with; a change re-renders and re-measures every row.
struct SectionEnvironment {
    bool dark = false;
    qint64 paletteKey = 0;
    double textScale = 1.0;
    QString locale;
    Qt::LayoutDirection layoutDirection = Qt::LeftToRight;
    bool reduceMotion = false;
    bool enabled = true;

    // The environment a widget is drawn in, with the caller's text scale and motion setting.
    static SectionEnvironment of(const QWidget* widget, double textScale = 1.0, bool reduceMotion = false);
    bool operator==(const SectionEnvironment&) const = default;
};

} // namespace tessarin
