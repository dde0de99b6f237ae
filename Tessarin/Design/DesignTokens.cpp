/*
 * Supplies the colours of the interface as pairs for light and dark, and picks the right one for a
 * widget from the lightness of its window colour. The application palette is built from the same
 * pairs, so a widget using it is recognised as the appearance it was built for. A separate hash
 * turns a name into a repeatable avatar colour. Nothing here changes after its first use, so the
 * token references stay valid.
 */
#include "Tessarin/Design/DesignTokens.h"

#include <QPalette>
#include <QWidget>

namespace tessarin {

QColor ColorToken::in(const QWidget* widget) const
{
    return resolve(DesignTokens::appearanceOf(widget));
}

namespace DesignTokens {

namespace {
QColor rgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
// With an alpha, this is black or white laid over whatever is beneath: grey(0, 0.85) on white
// shows as a grey of 0.15.
QColor grey(double w, double a = 1.0) { return rgb(w, w, w, a); }
ColorToken fixed(QColor c) { return {c, c}; }
} // namespace

// clang-format off
const ColorToken& accent()              { static const ColorToken t = fixed(rgb(0.027, 0.757, 0.376)); return t; }
const ColorToken& callDanger()          { static const ColorToken t = fixed(rgb(0.98, 0.318, 0.318)); return t; }
const ColorToken& outgoingBubble()      { static const ColorToken t = fixed(rgb(0.616, 0.941, 0.616)); return t; }
// Stays black in both appearances because the bubble under it stays light green; primaryLabel
// would turn white on it in the dark.
const ColorToken& outgoingBubbleText()  { static const ColorToken t = fixed(rgb(0, 0, 0, 0.88)); return t; }
const ColorToken& incomingBubble()      { static const ColorToken t{grey(0.933), grey(0.21)}; return t; }
const ColorToken& incomingBubbleText()  { return primaryLabel(); }
const ColorToken& link()                { static const ColorToken t{rgb(0.16, 0.36, 0.75), rgb(0.36, 0.62, 1.0)}; return t; }
const ColorToken& outgoingLink()        { static const ColorToken t = fixed(rgb(0.16, 0.36, 0.75)); return t; }
const ColorToken& nameLink()            { static const ColorToken t{rgb(0.35, 0.45, 0.68), rgb(0.49, 0.565, 0.663)}; return t; }
const ColorToken& selection()           { static const ColorToken t = fixed(rgb(0.071, 0.667, 0.471)); return t; }
const ColorToken& separator()           { static const ColorToken t{grey(0, 0.06), grey(1, 0.06)}; return t; }
const ColorToken& danger()              { static const ColorToken t = fixed(rgb(0.98, 0.27, 0.24)); return t; }
// Holds the same values as nameLink but is a token of its own, so changing one leaves the other as
// it was.
const ColorToken& linkText()            { static const ColorToken t{rgb(0.35, 0.45, 0.68), rgb(0.49, 0.565, 0.663)}; return t; }
const ColorToken& panelBackground()     { static const ColorToken t{grey(0.933), grey(0.16)}; return t; }
const ColorToken& contentBackground()   { static const ColorToken t{grey(0.976), grey(0.1)}; return t; }
const ColorToken& railBackground()      { static const ColorToken t{rgb(0.851, 0.878, 0.788), grey(0.12)}; return t; }
const ColorToken& groupTileBackground() { static const ColorToken t{rgb(0.871, 0.875, 0.882), grey(0.165)}; return t; }
const ColorToken& primaryLabel()        { static const ColorToken t{grey(0, 0.85), grey(1, 0.85)}; return t; }
const ColorToken& secondaryLabel()      { static const ColorToken t{grey(0, 0.5), grey(1, 0.55)}; return t; }
const ColorToken& systemRed()           { static const ColorToken t{rgb(1.0, 0.231, 0.188), rgb(1.0, 0.271, 0.227)}; return t; }
const ColorToken& systemOrange()        { static const ColorToken t{rgb(1.0, 0.584, 0.0), rgb(1.0, 0.624, 0.039)}; return t; }
// clang-format on

Appearance appearanceOf(const QWidget* widget)
{
    // A widget whose style sheet makes its background transparent (a flat tool button) has a
    // transparent black window colour; it is drawn over its parent, so its parent's counts.
    while (widget && widget->palette().color(QPalette::Window).alpha() == 0 && widget->parentWidget())
        widget = widget->parentWidget();
    // Without a widget the default palette decides. The conditional yields a temporary palette,
    // which the reference keeps alive to the end of the function.
    const QPalette& p = widget ? widget->palette() : QPalette();
    // Lightness runs from 0 to 255. The dark contentBackground, grey 0.1, gives about 25 and the
    // light one, 0.976, about 249, so both fall well clear of the limit. A window colour moved
    // across 128 would flip every token resolved from it.
    return p.color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

QPalette palette(Appearance a)
{
    QPalette p;
    const QColor window = contentBackground().resolve(a);
    const QColor base = a == Appearance::dark ? grey(0.14) : grey(1.0);
    const QColor text = primaryLabel().resolve(a);
    const QColor secondary = secondaryLabel().resolve(a);
    const QColor button = a == Appearance::dark ? grey(0.22) : grey(0.98);
    // Setting a colour touches one group only, so all three are filled in turn; they differ just
    // in the text roles, which fade when disabled. Roles not set here keep the default palette's
    // colours.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, panelBackground().resolve(a));
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::Highlight, selection().resolve(a));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, link().resolve(a));
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, secondary);
        p.setColor(group, QPalette::Light, a == Appearance::dark ? grey(0.3) : grey(1.0));
        p.setColor(group, QPalette::Midlight, a == Appearance::dark ? grey(0.26) : grey(0.9));
        p.setColor(group, QPalette::Mid, a == Appearance::dark ? grey(0.3) : grey(0.75));
        p.setColor(group, QPalette::Dark, a == Appearance::dark ? grey(0.08) : grey(0.6));
        p.setColor(group, QPalette::Shadow, grey(0, 0.4));
        const bool disabled = group == QPalette::Disabled;
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(group, role, disabled ? secondary : text);
        p.setColor(group, QPalette::BrightText, Qt::white);
    }
    return p;
}

// Unsigned arithmetic makes the wrap at 2^32 well defined. Text is hashed as it is, without
// normalising, so a precomposed "é" and an "e" with a combining accent give different values. An
// empty text gives 5381.
quint32 stableHash(const QString& text)
{
    quint32 h = 5381;
    for (const char32_t scalar : text.toUcs4())
        h = h * 33u + quint32(scalar);
    return h;
}

QColor defaultAvatarColor(const QString& name)
{
    // The name "a" hashes to 5381 × 33 + 97 = 177670, which leaves 190 modulo 360, a hue of about
    // 0.528. Qt's own qHash is seeded per process, so it could not keep a name's colour from one
    // run to the next.
    const double hue = double(stableHash(name) % 360u) / 360.0;
    return QColor::fromHsvF(float(hue), 0.42f, 0.68f, 1.0f);
}

} // namespace DesignTokens
} // namespace tessarin
