#pragma once

#include "Tessarin/Design/IconElement.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// The drawing of one icon: elements drawn in order, strokes of `strokeWidth` grid units.
struct IconGlyph {
    double strokeWidth = 1.4;
    QList<IconElement> elements;
};

// The built-in pictograms, drawn by the application instead of system symbols.
enum class AppIcon {
    chat, contacts, favorites, discover, moments, device, more, search, zoomIn, zoomOut, plus, plusCircle,
    close, closeCircle, check, checkCircle, circle, minusCircle, ellipsis, list, refresh, undo, trash,
    chevronLeft, chevronRight, chevronUp, chevronDown, arrowDown, arrowRight, emoji, folder, screenshot, mic,
    stopCircle, play, pause, waveform, waveformCircle, clock, hourglass, alertCircle, alertTriangle, comment,
    forward, heart, star, bell, bellSlash, camera, photo, photoAdd, photoAlert, photoStack, video, film,
    playCircle, link, grid, pencil, note, copy, download, printer, window, translate, textScan, textbox,
    arrowUpRight, arrowUpDown, mosaic, shield, shieldCheck, shieldAlert, lockShield, personCircle, personAdd,
    group, qrcode, qrcodeScan, mac, linkDevices, doc, docText, docRich, docZip, table, slides, infoCircle,
    helpCircle, networkSlash, chatEmpty, rectangle, minus, rotateRight, pin, ellipse, tag, gear, phone,
    phoneDown, speaker, micSlash,
};

enum class AppIconVariant { outline, filled };

namespace AppIcons {

constexpr int count = int(AppIcon::micSlash) + 1;

QList<AppIcon> allCases();
// The case name with each capital lowered and preceded by a hyphen: zoomIn is "zoom-in".
QString rawValue(AppIcon icon);
std::optional<AppIcon> fromRawValue(const QString& raw);

const IconGlyph& outlineGlyph(AppIcon icon);
// The filled glyph of the 14 icons that have one; the outline glyph for every other icon.
const IconGlyph& filledGlyph(AppIcon icon);
inline const IconGlyph& glyph(AppIcon icon, AppIconVariant variant)
{
    return variant == AppIconVariant::filled ? filledGlyph(icon) : outlineGlyph(icon);
}
bool hasFilledGlyph(AppIcon icon);

} // namespace AppIcons
} // namespace tessarin
