/*
 * Maps symbol names to vector glyphs, partly taken from the icon set and partly drawn here. The
 * table is built at the first lookup and not changed afterwards, so the pointers handed out stay
 * valid while the program runs.
 */
#include "Tessarin/Screenshots/Toolbar/ScreenshotToolbarSymbols.h"

#include <QHash>

namespace tessarin::ScreenshotToolbarSymbols {

namespace {

using E = IconElement;

IconGlyph g(std::initializer_list<IconElement> elements) { return IconGlyph{1.4, QList<IconElement>(elements)}; }

QHash<QString, IconGlyph> makeSymbols()
{
    QHash<QString, IconGlyph> t;
    const auto shared = [&t](const char* name, AppIcon icon) {
        t.insert(QString::fromLatin1(name), AppIcons::outlineGlyph(icon));
    };
    // The glyph is taken by value and moved into the table; a name inserted twice would keep the
    // later glyph.
    const auto own = [&t](const char* name, IconGlyph glyph) { t.insert(QString::fromLatin1(name), std::move(glyph)); };
    shared("crop", AppIcon::screenshot);
    shared("rectangle", AppIcon::rectangle);
    shared("oval", AppIcon::ellipse);
    shared("arrow.up.right", AppIcon::arrowUpRight);
    shared("pencil.tip", AppIcon::pencil);
    shared("square.grid.3x3.fill", AppIcon::mosaic);
    shared("face.smiling", AppIcon::emoji);
    shared("doc.on.doc", AppIcon::copy);
    own("cursorarrow", g({E::path("M6.5 3.5v15l3.8-3.6 2.8 5.6 2.3-1.2-2.8-5.5 5.2-.4z")}));
    own("line.diagonal", g({E::path("M5 19L19 5")}));
    own("highlighter", g({E::path("M9 3.5h6v8.5l-1.5 2v3.5l-3 1.5v-5L9 12z"), E::path("M5 20.5h14")}));
    own("1.circle", g({E::circle(12, 12, 8.6), E::path("M10.3 9.2l2.2-1.7v9M10.3 16.5h4.4")}));
    own("rectangle.fill", g({E::fillRect(4, 6, 16, 12, 1.5)}));
    own("textformat", g({E::path("M3.5 18.5l5-13 5 13M5.4 13.8h6.2"), E::circle(17.3, 15.6, 2.8), E::path("M20.1 12.6v5.9")}));
    own("arrow.uturn.forward", g({E::path("M15 5l4.5 4.5L15 14M19.5 9.5H10a5.5 5.5 0 0 0 0 11h3")}));
    return t;
}

} // namespace

const IconGlyph* glyph(const QString& name)
{
    // Buttons hold addresses of entries in this table. Inserting after the first lookup could move
    // the entries and leave those pointers dangling, so new symbols belong in makeSymbols.
    static const QHash<QString, IconGlyph> table = makeSymbols();
    const auto it = table.constFind(name);
    // Names must match exactly, including case.
    return it == table.constEnd() ? nullptr : &*it;
}

} // namespace tessarin::ScreenshotToolbarSymbols
