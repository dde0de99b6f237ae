/*
 * Resolves a Qt key combination to an X11 keycode and modifier mask, grabs that pair on the root
 * window and emits pressed() when a matching key press passes through the application's native
 * event filter. registerCombination() first drops the former grab, then resolves the key and takes
 * the new one; nativeEventFilter() compares key presses with the stored pair, and unregister()
 * gives the grab back. They share m_keycode, where zero means that nothing is registered.
 */
#include "Tessarin/Platform/HotKey/GlobalHotKey.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tessarin {

namespace {

// Null without an application object or on a platform other than X11. The connection belongs to
// Qt, so nothing here disconnects it.
xcb_connection_t* x11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The first screen's root. Grab and ungrab must name the same window, so both go through here.
xcb_window_t rootWindow(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    return xcb_setup_roots_iterator(setup).data->root;
}

// Letters, digits and the few other keys a shortcut uses, as X keysyms.
std::optional<xcb_keysym_t> keysym(Qt::Key key)
{
    // Letters map to their lower-case keysym, Key_C to 'a' + 2 = 'c'; Shift travels in the
    // modifier mask instead.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return xcb_keysym_t('0' + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Minus: return 0x2d;
    case Qt::Key_Equal: return 0x3d;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Delete: return 0xffff;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    return std::nullopt;
}

// Searches the server's table, which holds `per` keysyms for each keycode in turn. With
// min_keycode 8 and per 7, a match at index 212 is row 30, so keycode 38. The first match in any
// column wins.
std::optional<xcb_keycode_t> keycodeFor(xcb_connection_t* c, xcb_keysym_t sym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr), &std::free);
    if (!reply)
        return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int per = reply->keysyms_per_keycode;
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < per; ++j) {
            if (syms[i * per + j] == sym)
                return xcb_keycode_t(setup->min_keycode + i);
        }
    }
    return std::nullopt;
}

// Modifiers outside these four are dropped. Control and Alt give 4 | 8 = 12.
quint16 x11Modifiers(Qt::KeyboardModifiers m)
{
    quint16 r = 0;
    if (m & Qt::ShiftModifier)
        r |= XCB_MOD_MASK_SHIFT;
    if (m & Qt::ControlModifier)
        r |= XCB_MOD_MASK_CONTROL;
    if (m & Qt::AltModifier)
        r |= XCB_MOD_MASK_1;
    if (m & Qt::MetaModifier)
        r |= XCB_MOD_MASK_4;
    return r;
}

// Caps Lock and Num Lock must not stop the combination from matching.
constexpr quint16 lockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

} // namespace

GlobalHotKey::GlobalHotKey(QObject* parent) : QObject(parent) {}

GlobalHotKey::~GlobalHotKey()
{
    unregister();
    // unregister() leaves the filter installed, so it is taken out here, unless the application
    // object is already gone.
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

GlobalHotKey::Result GlobalHotKey::registerCombination(QKeyCombination combination)
{
    // Done before any check, so a failed call leaves no combination registered, not the previous
    // one.
    unregister();
    xcb_connection_t* c = x11Connection();
    if (!c)
        return Result::unsupported;
    const auto sym = keysym(combination.key());
    const auto code = sym ? keycodeFor(c, *sym) : std::nullopt;
    if (!code)
        return Result::refused;
    const quint16 mods = x11Modifiers(combination.keyboardModifiers());
    bool refused = false;
    // X matches a grab's modifiers exactly, hence one grab per lock state: for Control (4) the
    // masks are 4, 6, 20 and 22.
    for (const quint16 extra : lockVariants) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, rootWindow(c), mods | extra, *code,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's answer; an error comes, for example, when another client holds
        // the same grab. The error is ours to free.
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    // One refused variant fails the whole combination, so the variants that did succeed are
    // released too.
    if (refused) {
        for (const quint16 extra : lockVariants)
            xcb_ungrab_key(c, *code, rootWindow(c), mods | extra);
        xcb_flush(c);
        return Result::refused;
    }
    m_keycode = *code;
    m_modifiers = mods;
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return Result::registered;
}

void GlobalHotKey::unregister()
{
    if (!m_keycode)
        return;
    if (xcb_connection_t* c = x11Connection()) {
        for (const quint16 extra : lockVariants)
            xcb_ungrab_key(c, m_keycode, rootWindow(c), m_modifiers | extra);
        xcb_flush(c);
    }
    // Makes a second unregister() a no-op and lets the filter ignore presses still queued.
    m_keycode = 0;
    m_modifiers = 0;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_keycode || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask removes the top bit, which marks events sent by another client.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // Drops the lock and mouse button bits: Control with Num Lock arrives as 20 and becomes 4,
    // equal to the stored mask.
    const quint16 relevant = key->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    if (key->detail != m_keycode || relevant != m_modifiers)
        return false;
    emit pressed();
    return true;
}

} // namespace tessarin
