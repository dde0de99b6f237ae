#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace tessarin {

// A colour of the platform's standard set with the name assistive technology reads for it.
// Annotation colours end up in pictures, so each colour has one value in light and dark.
struct NamedSystemColor {
    QColor color;
    // Translated in the "NamedSystemColor" context.
    const char* name;

    QString localizedName() const;

    static NamedSystemColor red();
    static NamedSystemColor yellow();
    static NamedSystemColor green();
    static NamedSystemColor blue();
    static NamedSystemColor white();
    static NamedSystemColor black();

    // The localized name of a colour of the set (compared by value), or empty for any other.
    static QString nameOf(const QColor& color);
};

} // namespace tessarin
