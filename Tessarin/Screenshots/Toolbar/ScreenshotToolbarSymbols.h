#pragma once

#include "Tessarin/Design/AppIcon.h"

#include <QString>

namespace tessarin {

// The symbol images the screenshot toolbar names ("crop", "cursorarrow", "arrow.uturn.forward",
// ...), drawn in the built-in icon style. Where the icon set already has the picture, its glyph
// is used.
namespace ScreenshotToolbarSymbols {

// The glyph of a symbol name, or nothing for a name the toolbar does not use.
const IconGlyph* glyph(const QString& name);

} // namespace ScreenshotToolbarSymbols
} // namespace tessarin
