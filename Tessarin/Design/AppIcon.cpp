/*
 * Holds the drawings of the pictograms as SVG path strings and simple shapes on a 24-unit grid,
 * and finds them by enum case or by name. Names and outline glyphs sit in tables indexed by the
 * enum's number, so both depend on the order and completeness of the enum. Filled glyphs sit in a
 * sparse hash, and a case absent from it falls back to its outline. Both glyph tables are built on
 * first request and only read afterwards, which lets the lookups hand out references into them.
 */
#include "Tessarin/Design/AppIcon.h"

#include <QHash>

#include <array>

namespace tessarin::AppIcons {

namespace {

using E = IconElement;

// Indexed by int(AppIcon), so the entries must stand in exactly the enum's order: zoomIn is case 8
// and "zoomIn" is entry 8. A surplus name fails to compile, but a missing one compiles and leaves
// a null pointer in the last slot, which rawValue must not read. A swap goes unnoticed and
// exchanges two raw values.
constexpr std::array<const char*, count> names{
    "chat", "contacts", "favorites", "discover", "moments", "device", "more", "search", "zoomIn", "zoomOut", "plus",
    "plusCircle", "close", "closeCircle", "check", "checkCircle", "circle", "minusCircle", "ellipsis", "list",
    "refresh", "undo", "trash", "chevronLeft", "chevronRight", "chevronUp", "chevronDown", "arrowDown",
    "arrowRight", "emoji", "folder", "screenshot", "mic", "stopCircle", "play", "pause", "waveform",
    "waveformCircle", "clock", "hourglass", "alertCircle", "alertTriangle", "comment", "forward", "heart", "star",
    "bell", "bellSlash", "camera", "photo", "photoAdd", "photoAlert", "photoStack", "video", "film", "playCircle",
    "link", "grid", "pencil", "note", "copy", "download", "printer", "window", "translate", "textScan", "textbox",
    "arrowUpRight", "arrowUpDown", "mosaic", "shield", "shieldCheck", "shieldAlert", "lockShield", "personCircle",
    "personAdd", "group", "qrcode", "qrcodeScan", "mac", "linkDevices", "doc", "docText", "docRich", "docZip",
    "table", "slides", "infoCircle", "helpCircle", "networkSlash", "chatEmpty", "rectangle", "minus",
    "rotateRight", "pin", "ellipse", "tag", "gear", "phone", "phoneDown", "speaker", "micSlash"};

// Shapes several glyphs share.
constexpr const char* chatBubble = "M7 4h10a4 4 0 0 1 4 4v6a4 4 0 0 1-4 4h-5l-4.5 3.2V18H7a4 4 0 0 1-4-4V8a4 4 0 0 1 4-4z";
// Shared by shield, shieldCheck, shieldAlert and lockShield, so a change here moves the outline
// around all their inner marks. The twelve numbers after c are two curves: the first runs from
// (19, 11.5) to the tip at (12, 20.5), the second from there up to (5, 11.5).
constexpr const char* shieldShape = "M12 3.5l7 2.8v5.2c0 4.4-3 7.6-7 9-4-1.4-7-4.6-7-9V6.3z";
// Meant for stroking: the second subpath is an open line from (10, 20.5) to (14, 20.5), which has
// no area and would vanish in a fill. The filled bell therefore repeats the body and draws that
// bar as a rounded rectangle.
constexpr const char* bellShape = "M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15zM10 20.5h4";
// The second subpath is the folded corner; it joins the page edge at (14, 3.5) and (18.5, 8), so
// both subpaths must move together.
constexpr const char* docShape = "M6 3.5h8l4.5 4.5v12.5H6zM14 3.5V8h4.5";
// Four separate corner brackets on the square from 4 to 20, leaving the middle free for the text
// lines or code squares drawn with them. The two literals join into one string, and the space
// ending the first keeps "M8 20" from turning into "M820".
constexpr const char* scanCorners =
    "M4 8V5.5A1.5 1.5 0 0 1 5.5 4H8M16 4h2.5A1.5 1.5 0 0 1 20 5.5V8M20 16v2.5a1.5 1.5 0 0 1-1.5 1.5H16M8 "
    "20H5.5A1.5 1.5 0 0 1 4 18.5V16";
// Used both stroked and filled, as is the star below, so the path has to stay closed and make
// sense without a stroke.
constexpr const char* heartShape = "M12 20s-8-4.8-8-10.4A4.4 4.4 0 0 1 12 7a4.4 4.4 0 0 1 8 2.6C20 15.2 12 20 12 20z";
constexpr const char* starShape = "M12 3.5l2.6 5.4 5.9.8-4.3 4.1 1.1 5.8L12 16.8l-5.3 2.8 1.1-5.8-4.3-4.1 5.9-.8z";
// The body without its lens. The outline glyph adds the lens as a circle of its own, while the
// filled glyph appends a round subpath to this string to cut the lens out, so this must remain a
// complete path that more can follow.
constexpr const char* cameraShape = "M4 8a2 2 0 0 1 2-2h2.5l1.5-2h4l1.5 2H18a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2z";

// Gives each glyph of both tables the same stroke width, in grid units, so it scales with the
// icon. The order of the elements is the order of painting, and filled elements ignore the width.
IconGlyph g(std::initializer_list<IconElement> elements) { return IconGlyph{1.4, QList<IconElement>(elements)}; }

// Builds the outline table by writing each glyph to the slot of its enum number, so the order of
// the calls below doesn't matter. Coordinates are absolute grid positions with (12, 12) as the
// middle; lowercase path commands are relative to the current point.
QList<IconGlyph> makeOutlines()
{
    // The stroke is centred on the radius: 8.6 plus half of 1.4 puts the outer edge at 9.3, so the
    // ink spans 2.7 to 21.3 on the grid.
    const E ring = E::circle(12, 12, 8.6);
    // Sized up front with default glyphs, because the indexed writes below do not grow the list.
    QList<IconGlyph> t(count);
    auto set = [&t](AppIcon icon, IconGlyph glyph) { t[int(icon)] = std::move(glyph); };
    set(AppIcon::chat, g({E::path(chatBubble)}));
    set(AppIcon::contacts, g({E::circle(12, 9, 3.3), E::path("M5.6 19.6a6.4 6.4 0 0 1 12.8 0")}));
    set(AppIcon::favorites, g({E::path("M12 3l8 4.5v9L12 21l-8-4.5v-9z"), E::path("M4 7.5l8 4.5 8-4.5M12 12v9")}));
    set(AppIcon::discover, g({E::circle(12, 12, 9), E::path("M15.6 8.4l-2.1 5.1-5.1 2.1 2.1-5.1z")}));
    set(AppIcon::moments, g({ring, E::circle(12, 12, 3.4), E::path("M12 3.4v5.2M19.4 16.3l-4.5-2.6M4.6 16.3l4.5-2.6")}));
    set(AppIcon::device, g({E::rect(8, 2.6, 8, 18.8, 2.4), E::path("M10.8 5.4h2.4")}));
    set(AppIcon::more, g({E::path("M4 7h16M4 12h16M4 17h16")}));
    set(AppIcon::search, g({E::circle(10.7, 10.7, 6.4), E::path("M15.4 15.4L20 20")}));
    set(AppIcon::zoomIn, g({E::circle(10.7, 10.7, 6.4), E::path("M15.4 15.4L20 20M8 10.7h5.4M10.7 8v5.4")}));
    set(AppIcon::zoomOut, g({E::circle(10.7, 10.7, 6.4), E::path("M15.4 15.4L20 20M8 10.7h5.4")}));
    set(AppIcon::plus, g({E::path("M12 5v14M5 12h14")}));
    set(AppIcon::plusCircle, g({ring, E::path("M12 8v8M8 12h8")}));
    set(AppIcon::close, g({E::path("M6 6l12 12M18 6L6 18")}));
    set(AppIcon::closeCircle, g({ring, E::path("M9 9l6 6M15 9l-6 6")}));
    set(AppIcon::check, g({E::path("M5 12.5l4.5 4.5L19 7.5")}));
    set(AppIcon::checkCircle, g({ring, E::path("M8 12.3l2.8 2.8 5.4-5.5")}));
    set(AppIcon::circle, g({ring}));
    set(AppIcon::minusCircle, g({ring, E::path("M8 12h8")}));
    set(AppIcon::ellipsis, g({E::fillCircle(6, 12, 1.5), E::fillCircle(12, 12, 1.5), E::fillCircle(18, 12, 1.5)}));
    set(AppIcon::list, g({E::path("M9 6.5h11M9 12h11M9 17.5h11"), E::fillCircle(4.8, 6.5, 1.1), E::fillCircle(4.8, 12, 1.1),
                          E::fillCircle(4.8, 17.5, 1.1)}));
    set(AppIcon::refresh, g({E::path("M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4.5v4h-4")}));
    set(AppIcon::undo, g({E::path("M9 5L4.5 9.5 9 14M4.5 9.5H14a5.5 5.5 0 0 1 0 11h-3")}));
    set(AppIcon::trash, g({E::path("M4 6.5h16M9.5 6.5v-2h5v2M6 6.5l1 13.5h10l1-13.5M10 10.5v6M14 10.5v6")}));
    set(AppIcon::chevronLeft, g({E::path("M15 5l-7 7 7 7")}));
    set(AppIcon::chevronRight, g({E::path("M9 5l7 7-7 7")}));
    set(AppIcon::chevronUp, g({E::path("M5 15l7-7 7 7")}));
    set(AppIcon::chevronDown, g({E::path("M5 9l7 7 7-7")}));
    set(AppIcon::arrowDown, g({E::path("M12 4v16M5.5 13.5L12 20l6.5-6.5")}));
    set(AppIcon::arrowRight, g({E::path("M4 12h16M13.5 5.5L20 12l-6.5 6.5")}));
    set(AppIcon::emoji, g({E::circle(12, 12, 8.6), E::path("M8.2 14.2a4.6 4.6 0 0 0 7.6 0"), E::fillCircle(9.2, 10, 1.15),
                           E::fillCircle(14.8, 10, 1.15)}));
    set(AppIcon::folder, g({E::path("M3.5 6.5a2 2 0 0 1 2-2h4l2 2.5h7a2 2 0 0 1 2 2v8.5a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z")}));
    set(AppIcon::screenshot, g({E::path("M7 3v14h14M3 7h14v14")}));
    set(AppIcon::mic, g({E::rect(9, 3, 6, 11, 3), E::path("M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M8.5 21h7")}));
    set(AppIcon::stopCircle, g({ring, E::fillRect(9, 9, 6, 6, 1)}));
    set(AppIcon::play, g({E::path("M8 5.5v13l10.5-6.5z")}));
    set(AppIcon::pause, g({E::path("M9 5.5v13M15 5.5v13")}));
    set(AppIcon::waveform, g({E::path("M4 10v4M8 7v10M12 4v16M16 7v10M20 10v4")}));
    set(AppIcon::waveformCircle, g({ring, E::path("M8.5 10.5v3M12 8v8M15.5 10.5v3")}));
    set(AppIcon::clock, g({ring, E::path("M12 7.5V12l3 2")}));
    set(AppIcon::hourglass, g({E::path("M7 3.5h10M7 20.5h10M8 3.5v2.5c0 2.5 4 4 4 6s-4 3.5-4 6v2.5M16 3.5v2.5c0 2.5-4 4-4 "
                                       "6s4 3.5 4 6v2.5")}));
    set(AppIcon::alertCircle, g({ring, E::path("M12 7.5V13"), E::fillCircle(12, 16.3, 1)}));
    set(AppIcon::alertTriangle, g({E::path("M12 4l9 15.5H3z"), E::path("M12 10v4.5"), E::fillCircle(12, 17, 1)}));
    set(AppIcon::comment, g({E::path("M4 5.5h16v11H9l-4 3.5v-3.5H4z")}));
    set(AppIcon::forward, g({E::path("M14 5l6 6-6 6M20 11H10a6 6 0 0 0-6 6v1.5")}));
    set(AppIcon::heart, g({E::path(heartShape)}));
    set(AppIcon::star, g({E::path(starShape)}));
    set(AppIcon::bell, g({E::path(bellShape)}));
    set(AppIcon::bellSlash, g({E::path(bellShape), E::path("M4 4l16 16")}));
    set(AppIcon::camera, g({E::path(cameraShape), E::circle(12, 12.5, 3.5)}));
    set(AppIcon::photo, g({E::rect(3.5, 4.5, 17, 15, 2.5), E::circle(9, 9.5, 1.6), E::path("M3.5 16.5l5-4.5 4 3.5 3-2.5 5 4")}));
    set(AppIcon::photoAdd, g({E::path("M13 4.5H6a2.5 2.5 0 0 0-2.5 2.5v10A2.5 2.5 0 0 0 6 19.5h12a2.5 2.5 0 0 0 2.5-2.5v-6"),
                              E::path("M3.5 16l5-4.5 4 3.5 3-2.5 5 4"), E::path("M18.5 2.5v6M15.5 5.5h6")}));
    set(AppIcon::photoAlert, g({E::rect(3.5, 4.5, 17, 15, 2.5), E::path("M12 8v5"), E::fillCircle(12, 16, 1)}));
    set(AppIcon::photoStack, g({E::rect(6.5, 6.5, 14, 13, 2.5), E::path("M4 16.5V6a2.5 2.5 0 0 1 2.5-2.5H17"),
                                E::path("M6.5 16l4-3.5 3.5 3 2.5-2 4 3.5")}));
    set(AppIcon::video, g({E::rect(3, 6, 13, 12, 2.5), E::path("M16 10.5l5-3v9l-5-3")}));
    set(AppIcon::film, g({E::rect(4, 3.5, 16, 17, 2), E::path("M8 3.5v17M16 3.5v17M4 8h4M4 12h4M4 16h4M16 8h4M16 12h4M16 16h4")}));
    set(AppIcon::playCircle, g({ring, E::fillPath("M10 8.5v7l6-3.5z")}));
    set(AppIcon::link, g({E::path("M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 "
                                  "5.7 5.7l1-1")}));
    set(AppIcon::grid, g({E::rect(4, 4, 6.5, 6.5, 1.5), E::rect(13.5, 4, 6.5, 6.5, 1.5), E::rect(4, 13.5, 6.5, 6.5, 1.5),
                          E::rect(13.5, 13.5, 6.5, 6.5, 1.5)}));
    set(AppIcon::pencil, g({E::path("M15.5 4.5l4 4L9 19l-5 1 1-5zM13.5 6.5l4 4")}));
    set(AppIcon::note, g({E::rect(5, 3.5, 14, 17, 2.5), E::path("M8.5 8.5h7M8.5 12h7M8.5 15.5h4")}));
    set(AppIcon::copy, g({E::rect(8.5, 8.5, 11.5, 11.5, 2.5), E::path("M15.5 8.5V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v7.5a2 2 0 0 0 2 2h2.5")}));
    set(AppIcon::download, g({E::path("M12 4v11M7 10.5l5 5 5-5M5 19.5h14")}));
    set(AppIcon::printer, g({E::path("M7 8.5V4h10v4.5"), E::rect(3.5, 8.5, 17, 8, 2), E::rect(7, 14, 10, 6, 1)}));
    set(AppIcon::window, g({E::rect(3.5, 4.5, 17, 15, 2.5), E::path("M3.5 9h17")}));
    set(AppIcon::translate, g({E::path("M4 5.5h9M8.5 3.5v2M11 5.5c-1 4-3.5 7-6.5 8.5M6.5 8.5c1.2 2.2 3 3.8 5 4.8"),
                               E::path("M12.5 20.5l4-9.5 4 9.5M14 17h5")}));
    set(AppIcon::textScan, g({E::path(scanCorners), E::path("M8 9h8M8 12h8M8 15h5")}));
    set(AppIcon::textbox, g({E::rect(3.5, 5, 17, 14, 2.5), E::path("M8 9h8M12 9v6.5")}));
    set(AppIcon::arrowUpRight, g({E::path("M7 17L17 7M9 7h8v8")}));
    set(AppIcon::arrowUpDown, g({E::path("M8 4v16M4.5 7.5L8 4l3.5 3.5M16 20V4M12.5 16.5L16 20l3.5-3.5")}));
    set(AppIcon::mosaic, g({E::rect(4, 4, 16, 16, 2), E::fillRect(4, 4, 5.33, 5.33), E::fillRect(14.67, 4, 5.33, 5.33),
                            E::fillRect(9.33, 9.33, 5.33, 5.33), E::fillRect(4, 14.67, 5.33, 5.33)}));
    set(AppIcon::shield, g({E::path(shieldShape)}));
    set(AppIcon::shieldCheck, g({E::path(shieldShape), E::path("M8.8 12.2l2.3 2.3 4.3-4.5")}));
    set(AppIcon::shieldAlert, g({E::path(shieldShape), E::path("M12 8v5"), E::fillCircle(12, 16, 1)}));
    set(AppIcon::lockShield, g({E::path(shieldShape), E::rect(9.5, 11, 5, 4.5, 1), E::path("M10.5 11V9.8a1.5 1.5 0 0 1 3 0V11")}));
    set(AppIcon::personCircle, g({ring, E::circle(12, 10, 2.8), E::path("M6.8 18a6 6 0 0 1 10.4 0")}));
    set(AppIcon::personAdd, g({E::circle(10, 8.5, 3.3), E::path("M3.5 19.5a6.5 6.5 0 0 1 13 0M19 8v6M16 11h6")}));
    set(AppIcon::group, g({E::circle(9, 9, 3), E::path("M3.5 19a5.5 5.5 0 0 1 11 0"),
                           E::path("M15 6.3a3 3 0 0 1 0 5.4M17 14a5.5 5.5 0 0 1 3.5 5")}));
    set(AppIcon::qrcode, g({E::rect(4, 4, 6, 6, 1), E::rect(14, 4, 6, 6, 1), E::rect(4, 14, 6, 6, 1),
                            E::path("M14 14h2.5v2.5H14zM17.5 17.5H20V20h-2.5zM20 14v1.5M14 20v-1.5")}));
    set(AppIcon::qrcodeScan, g({E::path(scanCorners), E::rect(8, 8, 3, 3, 0.5), E::rect(13, 8, 3, 3, 0.5), E::rect(8, 13, 3, 3, 0.5),
                                E::path("M13 13h3v3h-3z")}));
    set(AppIcon::mac, g({E::rect(3.5, 4.5, 17, 11.5, 2), E::path("M9 20h6M12 16v4")}));
    set(AppIcon::linkDevices, g({E::rect(3, 5, 12, 9, 1.5), E::path("M6.5 18h5M9 14v4"), E::rect(16, 8, 5, 11, 1.5)}));
    set(AppIcon::doc, g({E::path(docShape)}));
    set(AppIcon::docText, g({E::path(docShape), E::path("M8.8 12h6.4M8.8 15.5h6.4")}));
    set(AppIcon::docRich, g({E::path(docShape), E::circle(9.7, 11, 1.1), E::path("M8.5 17l2.5-3 2 2 1.5-1.5 1.5 2.5")}));
    set(AppIcon::docZip, g({E::path(docShape), E::path("M10.5 5v1.5M10.5 8v1.5M10.5 11v1.5"), E::rect(9.3, 14, 2.4, 3, 0.6)}));
    set(AppIcon::table, g({E::rect(3.5, 5, 17, 14, 2), E::path("M3.5 10h17M3.5 14.5h17M9.5 10v9")}));
    set(AppIcon::slides, g({E::rect(3.5, 4, 17, 12, 2), E::path("M12 16v4M8.5 20h7M9 12l2.5-3 2 2 2.5-3")}));
    set(AppIcon::infoCircle, g({ring, E::path("M12 11v5.5"), E::fillCircle(12, 8, 1)}));
    set(AppIcon::helpCircle, g({ring, E::path("M9.6 9.4a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1.1.9-1.1 1.6v.6"), E::fillCircle(12, 16.8, 1)}));
    set(AppIcon::networkSlash, g({E::path("M2.5 9a14 14 0 0 1 19 0M5.5 12.3a9.5 9.5 0 0 1 13 0M8.6 15.6a5 5 0 0 1 6.8 0"),
                                  E::fillCircle(12, 19, 1.1), E::path("M4 3.5l16 17")}));
    set(AppIcon::chatEmpty, g({E::path(chatBubble), E::path("M8.5 11h7")}));
    set(AppIcon::rectangle, g({E::rect(4, 6, 16, 12, 1.5)}));
    set(AppIcon::minus, g({E::path("M5 12h14")}));
    set(AppIcon::rotateRight, g({E::rect(4, 10, 10, 10, 1.5), E::path("M11 4.5h3a5 5 0 0 1 5 5v1.5M16.5 8.5L19 11l2.5-2.5")}));
    set(AppIcon::pin, g({E::path("M15 3.5l5.5 5.5-3.2 1-4 4 .7 3.5-1.5 1.5-9-9L5 8.5l3.5.7 4-4z"), E::path("M8 16l-4.5 4.5")}));
    set(AppIcon::ellipse, g({E::path("M4 12a8 6 0 1 0 16 0a8 6 0 1 0-16 0z")}));
    set(AppIcon::tag, g({E::path("M3.5 12.1V4.5a1 1 0 0 1 1-1h7.6l8.4 8.4-8.6 8.6z"), E::fillCircle(8, 8, 1.4)}));
    set(AppIcon::gear, g({E::circle(12, 12, 3), E::path("M10.3 3.5h3.4l.5 2.4 1.8 1 2.3-.8 1.7 3-1.8 1.6v2.6l1.8 1.6-1.7 "
                                                        "3-2.3-.8-1.8 1-.5 2.4h-3.4l-.5-2.4-1.8-1-2.3.8-1.7-3 1.8-1.6v-2.6L3.9 "
                                                        "9.1l1.7-3 2.3.8 1.8-1z")}));
    set(AppIcon::phone, g({E::path("M6.5 3.5h3l1.5 4.5-2 1.5a11 11 0 0 0 5.5 5.5l1.5-2 4.5 1.5v3a2 2 0 0 1-2 2A16 16 0 0 1 "
                                   "4.5 5.5a2 2 0 0 1 2-2z")}));
    set(AppIcon::phoneDown, g({E::path("M3 13.5v-2c4.8-4 13.2-4 18 0v2a1.5 1.5 0 0 1-1.5 1.5h-2.5l-1-3.2a9.5 9.5 0 0 0-8 "
                                       "0l-1 3.2H4.5A1.5 1.5 0 0 1 3 13.5z")}));
    set(AppIcon::speaker, g({E::path("M4 9.5h3.5L12 5.5v13l-4.5-4H4z"), E::path("M15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11")}));
    set(AppIcon::micSlash, g({E::rect(9, 3, 6, 11, 3), E::path("M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M8.5 21h7"), E::path("M4 4l16 16")}));
    // Each enum case has been set by now. A case added without its own call would keep a default
    // glyph with no elements and draw nothing, with no error.
    return t;
}

// Builds the table of icons whose filled form differs from the outline. Filled shapes carry no
// stroke, so details inside them can't be drawn as lines: they are left out or cut as holes by
// even-odd filling.
QHash<AppIcon, IconGlyph> makeFilled()
{
    // A circle of radius 9 made of two half arcs, from (12, 3) to (12, 21) and back, since a
    // single arc that ends where it starts draws nothing in SVG.
    constexpr const char* disc = "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18z";
    // Joins the disc and the cut into one path filled by the even-odd rule. In moments the point
    // (12, 12) lies inside the disc and inside the cut, two outlines, so it stays empty; (12, 5)
    // lies inside the disc alone and is painted. As two elements the cut would merely be painted
    // over the disc. Each cut starts with a capital M, so its position is absolute and doesn't
    // depend on where the disc ended.
    const auto cutDisc = [disc](const char* cut) {
        return E{E::Kind::fillPath, QString::fromLatin1(disc) + QString::fromLatin1(cut), true};
    };
    // With no stroke to widen them, some shapes have larger paths than their outlines: the
    // contacts head has radius 3.8, against 3.3 plus half a stroke, 4.0, in the outline. Holes
    // need even-odd filling here too: favorites and discover pass true for it, and camera adds a
    // lens of radius 3.7 around (12, 12.5) the way cutDisc does.
    return {
        {AppIcon::chat, g({E::fillPath("M7 4h10a4.5 4.5 0 0 1 4.5 4.5v5.5A4.5 4.5 0 0 1 17 18.5h-5l-4.4 3.1v-3.1H7A4.5 4.5 0 0 1 "
                                       "2.5 14V8.5A4.5 4.5 0 0 1 7 4z")})},
        {AppIcon::contacts, g({E::fillCircle(12, 8.8, 3.8), E::fillPath("M4.8 20.2a7.2 7.2 0 0 1 14.4 0z")})},
        {AppIcon::favorites, g({E::fillPath("M12 2.6l8.6 4.8v9.6L12 21.8 3.4 17V7.4zM4.9 8.4v8l6.4 3.6v-8zM12.7 11.9v8l6.4-3.6v-8zM12 "
                                            "4.1L5.6 7.7 12 11.3l6.4-3.6z",
                                            true)})},
        {AppIcon::discover, g({E::fillPath("M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zm3.6 5.4l-2.1 5.1-5.1 2.1 2.1-5.1z", true)})},
        {AppIcon::moments, g({cutDisc("M12 8.5a3.5 3.5 0 1 1 0 7 3.5 3.5 0 0 1 0-7z")})},
        {AppIcon::closeCircle, g({cutDisc("M8.4 9.8l1.4-1.4 2.2 2.2 2.2-2.2 1.4 1.4-2.2 2.2 2.2 2.2-1.4 1.4-2.2-2.2-2.2 2.2-1.4-1.4 "
                                          "2.2-2.2z")})},
        {AppIcon::checkCircle, g({cutDisc("M7.6 12.4l1.3-1.3 2 2 4.3-4.4 1.3 1.3-5.6 5.7z")})},
        {AppIcon::emoji, g({cutDisc("M9.2 8.8a1.2 1.2 0 1 1 0 2.4 1.2 1.2 0 0 1 0-2.4zM14.8 8.8a1.2 1.2 0 1 1 0 2.4 1.2 1.2 0 0 1 "
                                    "0-2.4zM7.8 13.6h8.4a4.2 4.2 0 0 1-8.4 0z")})},
        {AppIcon::play, g({E::fillPath("M8 5.5v13l10.5-6.5z")})},
        {AppIcon::heart, g({E::fillPath(heartShape)})},
        {AppIcon::star, g({E::fillPath(starShape)})},
        {AppIcon::bell, g({E::fillPath("M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15z"), E::fillRect(9.5, 19.4, 5, 1.8, 0.9)})},
        {AppIcon::camera, g({E{E::Kind::fillPath, QString::fromLatin1(cameraShape) +
                                                      QStringLiteral("M12 8.8a3.7 3.7 0 1 0 0 7.4 3.7 3.7 0 0 0 0-7.4z"),
                               true}})},
        {AppIcon::group, g({E::fillCircle(9, 8.8, 3.3), E::fillPath("M2.8 19.6a6.2 6.2 0 0 1 12.4 0z"), E::fillCircle(16.6, 8.4, 2.7),
                            E::fillPath("M15.4 13.4a5.3 5.3 0 0 1 6.1 6.2h-4.8a7.6 7.6 0 0 0-2.4-5.7 5 5 0 0 1 1.1-.5z")})},
    };
}

// Builds the table on the first call, which C++ guarantees happens once even with several threads.
// It is const and lives until the program ends, so references to its glyphs stay valid.
const QList<IconGlyph>& outlines()
{
    static const QList<IconGlyph> table = makeOutlines();
    return table;
}

// Built once on first use like outlines(); since nothing is inserted later, no rehash can move the
// glyphs that callers refer to.
const QHash<AppIcon, IconGlyph>& filled()
{
    static const QHash<AppIcon, IconGlyph> table = makeFilled();
    return table;
}

} // namespace

// Lists the cases in enum order. The cast relies on the enum running from 0 without gaps and on
// micSlash, from which count is derived, staying last.
QList<AppIcon> allCases()
{
    QList<AppIcon> all;
    for (int i = 0; i < count; ++i)
        all.append(AppIcon(i));
    return all;
}

// Derives the name from the table at each call. For arrowUpDown, 'U' becomes a hyphen and 'u' (85
// - 65 + 97 = 117), and 'D' likewise, giving "arrow-up-down". Only ASCII capitals are changed, and
// no name starts with one, so no result begins with a hyphen. Renaming an entry changes the raw
// value that fromRawValue accepts.
QString rawValue(AppIcon icon)
{
    QString raw;
    for (const char c : std::string_view(names[std::size_t(icon)])) {
        if (c >= 'A' && c <= 'Z') {
            raw += QLatin1Char('-');
            raw += QLatin1Char(char(c - 'A' + 'a'));
        } else {
            raw += QLatin1Char(c);
        }
    }
    return raw;
}

// Inverts rawValue by trying each case in turn, so the two can't disagree. The match is exact:
// "qrcode-scan" gives qrcodeScan, while "qrcodeScan" gives nullopt. The names are distinct, so the
// first match is the only one. A miss builds a string for each case, which counts if this is
// called often.
std::optional<AppIcon> fromRawValue(const QString& raw)
{
    for (int i = 0; i < count; ++i) {
        if (rawValue(AppIcon(i)) == raw)
            return AppIcon(i);
    }
    return std::nullopt;
}

// Indexes with no range check of its own, so `icon` must be a real enum case, not a cast from an
// unchecked number.
const IconGlyph& outlineGlyph(AppIcon icon) { return outlines()[int(icon)]; }

// For heart this finds the filled entry; for trash the lookup misses and the outline comes back.
// Either way the reference points into a static table, not into a temporary.
const IconGlyph& filledGlyph(AppIcon icon)
{
    const auto& table = filled();
    const auto it = table.constFind(icon);
    return it == table.constEnd() ? outlineGlyph(icon) : *it;
}

// Tells a real filled glyph from the outline fallback, which filledGlyph returns without any sign.
bool hasFilledGlyph(AppIcon icon) { return filled().contains(icon); }

} // namespace tessarin::AppIcons
