/*
 * Reads the screens through Qt, and the window list and window properties through XCB on Qt's own
 * connection. Window rectangles arrive in device pixels and are converted to Qt's logical space
 * before they are handed out. Screens are known by a hash of their name, so a display from
 * content() can be found again in captureDisplay(). The XCB work starts with isAvailable(),
 * because the helpers expect a connection that is not null.
 */
#include "Tessarin/Platform/ScreenCapture/X11ScreenCaptureSource.h"

#include "TessarinCore/Connection/OperationCancelled.h"

#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace tessarin {

namespace {

// XCB replies are allocated with malloc and belong to the caller, hence free as the deleter. A
// null reply is allowed and is not freed.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* raw)
{
    return Reply<T>(raw, &std::free);
}

// Null without an application object or on another platform than X11. The connection stays Qt's
// and must not be closed here.
xcb_connection_t* x11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The root of the connection's first X screen. The setup data belongs to the connection and is not
// freed.
xcb_window_t rootWindow(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// A screen's identifier from its output name, which stays the same while it is connected; a
// screen the desktop does not name is known by its place in the list.
quint32 displayIDFor(const QScreen* screen)
{
    QString name = screen->name();
    if (name.isEmpty())
        name = QLatin1Char('#') + QString::number(QGuiApplication::screens().indexOf(screen));
    // Each UTF-8 byte is mixed in by xor and multiplication, wrapping at 32 bits, so the same name
    // gives the same identifier on each call.
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    // Zero is the value of an unset Display::displayID, so a hash of 0 becomes 1.
    return hash == 0 ? 1 : hash;
}

// The hash cannot be reversed, so it is computed again for each connected screen. Null when the
// screen has gone since its identifier was handed out.
QScreen* screenWithID(quint32 displayID)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (displayIDFor(screen) == displayID)
            return screen;
    }
    return nullptr;
}

// These values index both atomNames and the array from internAtoms(), so a new entry needs its
// name at the same position there. atomCount stays last because it sizes the arrays.
enum Atom {
    netClientListStacking,
    netWmName,
    utf8String,
    netWmPid,
    netWmWindowType,
    netWmState,
    netWmWindowOpacity,
    netFrameExtents,
    typeDesktop,
    typeDock,
    typeNormal,
    typeDialog,
    stateAbove,
    stateHidden,
    atomCount
};

constexpr std::array<const char*, atomCount> atomNames = {
    "_NET_CLIENT_LIST_STACKING", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_STATE", "_NET_WM_WINDOW_OPACITY", "_NET_FRAME_EXTENTS", "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_HIDDEN",
};

// Atoms nobody has made yet are XCB_ATOM_NONE, which no property carries.
std::array<xcb_atom_t, atomCount> internAtoms(xcb_connection_t* c)
{
    // All requests go out before the first reply is awaited, so the 14 atoms cost about one round
    // trip instead of 14. The argument 1 asks for existing atoms only and creates none.
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies{};
    for (int i = 0; i < atomCount; ++i)
        cookies[i] = xcb_intern_atom(c, 1, quint16(qstrlen(atomNames[i])), atomNames[i]);
    std::array<xcb_atom_t, atomCount> atoms{};
    for (int i = 0; i < atomCount; ++i) {
        auto answer = reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

// Only sends the request; the cookie must then go to items32() or text(), which collect the reply.
// The length counts 4-byte units, so at most 16384 bytes come back.
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
}

// The 32-bit items of a property of `type` (CARDINAL, ATOM, WINDOW).
QList<quint32> items32(xcb_connection_t* c, xcb_get_property_cookie_t cookie, xcb_atom_t type)
{
    auto answer = reply(xcb_get_property_reply(c, cookie, nullptr));
    // A property that is missing, or has another type or item size, reads as an empty list.
    if (!answer || answer->type != type || answer->format != 32)
        return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(answer.get()));
    // The length is in bytes: 16 bytes are 4 items. They are copied before the reply is freed.
    const int count = xcb_get_property_value_length(answer.get()) / 4;
    return QList<quint32>(values, values + count);
}

// The type travels with the bytes because it alone tells decoded() which encoding they have.
struct Text {
    xcb_atom_t type = XCB_ATOM_NONE;
    QByteArray bytes;
};

Text text(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    auto answer = reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!answer || answer->type == XCB_ATOM_NONE || answer->format != 8)
        return {};
    return {answer->type, QByteArray(static_cast<const char*>(xcb_get_property_value(answer.get())),
                                     xcb_get_property_value_length(answer.get()))};
}

std::optional<QString> decoded(const Text& value, xcb_atom_t utf8)
{
    if (value.type == utf8)
        return QString::fromUtf8(value.bytes);
    if (value.type == XCB_ATOM_STRING)
        return QString::fromLatin1(value.bytes);
    // Other encodings give none, which lets windows() try the older name property.
    return std::nullopt;
}

// The process behind a window that does not name it, from the X server's own record of its
// local clients.
std::optional<qint32> clientPID(xcb_connection_t* c, xcb_window_t window)
{
    // This record is cached by the connection and belongs to it, so it is not wrapped in reply().
    const xcb_query_extension_reply_t* resources = xcb_get_extension_data(c, &xcb_res_id);
    if (!resources || !resources->present)
        return std::nullopt;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto answer = reply(xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
    if (!answer)
        return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(answer.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        // The length is in bytes, and a process number takes four.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length >= 4)
            return qint32(*xcb_res_client_id_value_value(it.data));
    }
    return std::nullopt;
}

// Window geometry comes in device pixels of the root window; the toolkit scales each screen
// about its own top-left corner.
QRectF toLogical(const QRect& native)
{
    QScreen* best = QGuiApplication::primaryScreen();
    // Starts below zero so that a screen without overlap still beats the initial choice: a window
    // outside every screen is scaled by the first one listed. On equal areas the earlier screen
    // stays.
    qint64 bestArea = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const QRect device(logical.topLeft(), (QSizeF(logical.size()) * screen->devicePixelRatio()).toSize());
        // The screen holding the window's centre wins at once; the overlap only decides when no
        // screen holds it.
        if (device.contains(native.center())) {
            best = screen;
            break;
        }
        const QRect overlap = device.intersected(native);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        return QRectF(native);
    // With a screen at (1920, 0) and ratio 2, a native x of 2120 becomes (2120 - 1920) / 2 + 1920
    // = 2020, and a width of 800 becomes 400.
    const double ratio = best->devicePixelRatio();
    const QPointF origin = best->geometry().topLeft();
    return {(native.x() - origin.x()) / ratio + origin.x(), (native.y() - origin.y()) / ratio + origin.y(),
            native.width() / ratio, native.height() / ratio};
}

// Remembers the source, because only windows taken from the root's children need the input-only
// check in windows().
struct Listed {
    xcb_window_t id;
    bool fromWindowManager;
};

// Front to back: the window manager's stacking list, else the root window's mapped children.
std::optional<QList<Listed>> listWindows(xcb_connection_t* c, xcb_window_t root, xcb_atom_t stacking)
{
    QList<Listed> listed;
    if (stacking != XCB_ATOM_NONE) {
        const QList<quint32> ids = items32(c, askProperty(c, root, stacking), XCB_ATOM_WINDOW);
        // The property is ordered bottom to top, so it is read backwards.
        for (auto it = ids.crbegin(); it != ids.crend(); ++it)
            listed.append({*it, true});
        if (!listed.isEmpty())
            return listed;
    }
    // Reached also when the stacking list is present but empty. Children come bottom to top as
    // well. Their map state is not checked here; windows() reports it as onScreen.
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
        listed.append({children[i], false});
    return listed;
}

} // namespace

// The platform name alone is not enough, since an X11 client inside a Wayland session also runs on
// "xcb". The environment tells the two apart; an unset XDG_SESSION_TYPE does not rule X11 out.
bool X11ScreenCaptureSource::isAvailable()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11Connection())
        return false;
    return qgetenv("XDG_SESSION_TYPE") != "wayland" && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Asks Qt alone, so it also answers in sessions where windows() and content() do not.
QList<ScreenCaptureSource::Screen> X11ScreenCaptureSource::screens() const
{
    QList<Screen> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({displayIDFor(screen), QRectF(screen->geometry()), screen->devicePixelRatio(),
                        screen == primary});
    return screens;
}

std::optional<QList<ScreenCaptureSource::Window>> X11ScreenCaptureSource::windows() const
{
    if (!isAvailable())
        return std::nullopt;
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = rootWindow(c);
    const std::array<xcb_atom_t, atomCount> atoms = internAtoms(c);
    const std::optional<QList<Listed>> listed = listWindows(c, root, atoms[netClientListStacking]);
    if (!listed)
        return std::nullopt;

    QList<Window> windows;
    // For each window the 11 requests are sent together and their replies read afterwards, so a
    // window costs about one round trip, plus one if clientPID() has to ask.
    for (const Listed& entry : *listed) {
        const xcb_window_t id = entry.id;
        const auto attributesCookie = xcb_get_window_attributes(c, id);
        const auto geometryCookie = xcb_get_geometry(c, id);
        // A window's own geometry is relative to its parent, often the window manager's frame, so
        // its origin is translated to the root.
        const auto positionCookie = xcb_translate_coordinates(c, id, root, 0, 0);
        const auto netNameCookie = askProperty(c, id, atoms[netWmName]);
        const auto nameCookie = askProperty(c, id, XCB_ATOM_WM_NAME);
        const auto classCookie = askProperty(c, id, XCB_ATOM_WM_CLASS);
        const auto pidCookie = askProperty(c, id, atoms[netWmPid]);
        const auto typeCookie = askProperty(c, id, atoms[netWmWindowType]);
        const auto stateCookie = askProperty(c, id, atoms[netWmState]);
        const auto opacityCookie = askProperty(c, id, atoms[netWmWindowOpacity]);
        const auto extentsCookie = askProperty(c, id, atoms[netFrameExtents]);

        // Every reply is collected before any `continue`, as an uncollected one would stay queued
        // in the connection.
        auto attributes = reply(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
        auto geometry = reply(xcb_get_geometry_reply(c, geometryCookie, nullptr));
        auto position = reply(xcb_translate_coordinates_reply(c, positionCookie, nullptr));
        const Text netName = text(c, netNameCookie);
        const Text name = text(c, nameCookie);
        const Text windowClass = text(c, classCookie);
        const QList<quint32> pid = items32(c, pidCookie, XCB_ATOM_CARDINAL);
        const QList<quint32> types = items32(c, typeCookie, XCB_ATOM_ATOM);
        const QList<quint32> states = items32(c, stateCookie, XCB_ATOM_ATOM);
        const QList<quint32> opacity = items32(c, opacityCookie, XCB_ATOM_CARDINAL);
        const QList<quint32> extents = items32(c, extentsCookie, XCB_ATOM_CARDINAL);
        // A window that went away while the list was read.
        if (!attributes || !geometry || !position)
            continue;
        // Without a window manager the root's children include input-only helpers.
        if (!entry.fromWindowManager && attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        if (types.contains(atoms[typeDesktop]))
            continue;

        Window window;
        window.windowID = id;
        window.ownerPID = pid.isEmpty() ? clientPID(c, id) : std::optional<qint32>(qint32(pid.front()));
        // The dock test comes first, so a panel that is also kept above others still counts as a
        // dock. Menus and tooltips that bypass the window manager float; a managed window that
        // states no type and is not kept above is normal.
        if (types.contains(atoms[typeDock]))
            window.layer = dockLayer;
        else if (attributes->override_redirect || states.contains(atoms[stateAbove])
                 || (!types.isEmpty() && !types.contains(atoms[typeNormal]) && !types.contains(atoms[typeDialog])))
            window.layer = floatingLayer;
        else
            window.layer = normalLayer;
        const int border = geometry->border_width;
        // The translated origin lies inside the border and the size excludes it. With x 100, width
        // 300 and border 2, the rectangle starts at 98 and is 304 wide. The frame extents below
        // come as left, right, top, bottom.
        QRect native(position->dst_x - border, position->dst_y - border, geometry->width + 2 * border,
                     geometry->height + 2 * border);
        // The window manager's frame belongs to the window, as the user sees it.
        if (extents.size() == 4)
            native.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
        window.bounds = toLogical(native);
        // Opacity spans the full 32-bit range, so 0x80000000 is about 0.5. Without the property
        // alpha stays empty rather than 1.
        if (!opacity.isEmpty())
            window.alpha = double(opacity.front()) / 0xffffffffu;
        // Viewable means that the window and all its ancestors are mapped; the hidden state covers
        // minimised windows.
        window.onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !states.contains(atoms[stateHidden]);
        window.name = decoded(netName, atoms[utf8String]);
        if (!window.name)
            window.name = decoded(name, atoms[utf8String]);
        // WM_CLASS holds the instance and then the class name, the application's own name.
        const QList<QByteArray> classParts = windowClass.bytes.split('\0');
        // "term\0Terminal\0" splits into "term", "Terminal" and an empty part, so the class name
        // is at index 1.
        if (classParts.size() >= 2 && !classParts[1].isEmpty())
            window.ownerName = QString::fromLatin1(classParts[1]);
        windows.append(std::move(window));
    }
    return windows;
}

QCoro::Task<ScreenCaptureSource::Content> X11ScreenCaptureSource::content(std::stop_token stop)
{
    // Returns to the event loop once, so the caller holds the task before any work is done, and a
    // stop requested meanwhile is seen below.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (stop.stop_requested())
        throw OperationCancelled();
    if (!isAvailable())
        throw Refused(Refused::Reason::unsupported);
    Content content;
    for (const QScreen* screen : QGuiApplication::screens())
        content.displays.append({displayIDFor(screen), QSizeF(screen->geometry().size()), screen->devicePixelRatio()});
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = rootWindow(c);
    const std::array<xcb_atom_t, atomCount> atoms = internAtoms(c);
    // An unreadable window list counts as empty here, so the displays are still returned.
    for (const Listed& entry : listWindows(c, root, atoms[netClientListStacking]).value_or(QList<Listed>()))
        content.windowIDs.append(entry.id);
    co_return content;
}

// The exclusion list is not used, in keeping with canExcludeWindows().
QCoro::Task<QImage> X11ScreenCaptureSource::captureDisplay(Display display, QSize, QList<quint32>, std::stop_token stop)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (stop.stop_requested())
        throw OperationCancelled();
    // The screen may have been disconnected since content() listed it; that gives a null image,
    // not an exception.
    QScreen* screen = isAvailable() ? screenWithID(display.displayID) : nullptr;
    if (!screen)
        co_return QImage();
    // The root window's pixels under this screen, at the screen's device resolution.
    QImage image = screen->grabWindow(0).toImage();
    // The grab carries the screen's ratio. Setting it to 1 changes no pixels but makes the image's
    // coordinates count device pixels.
    image.setDevicePixelRatio(1);
    co_return image;
}

} // namespace tessarin
