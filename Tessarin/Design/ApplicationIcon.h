#pragma once

#include <QImage>
#include <QString>

namespace tessarin::ApplicationIcon {

// The program's icon for the desktop's menus and panels: the locked shield of the first page in
// white on the brand green, in a rounded square. The same drawing as a picture and as SVG.
QImage image(int size);
QString svg();

} // namespace tessarin::ApplicationIcon
