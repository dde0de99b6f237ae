#pragma once

#include "Tessarin/Preferences/AppShortcut.h"

#include <QKeyCombination>

#include <optional>

namespace tessarin::ShortcutKeys {

// The one place where stored key codes and modifier bits meet Qt's keys. The stored command
// modifier is Ctrl here, control is Meta, option is Alt.
std::optional<Qt::Key> qtKey(quint16 keyCode);
std::optional<quint16> keyCode(Qt::Key key);
Qt::KeyboardModifiers qtModifiers(quint32 modifiers);
quint32 storedModifiers(Qt::KeyboardModifiers modifiers);
std::optional<QKeyCombination> combination(const AppShortcut& shortcut);
// Whether a key event with this key and these modifiers is the shortcut (modifiers exactly).
bool matches(const std::optional<AppShortcut>& shortcut, int key, Qt::KeyboardModifiers modifiers);

} // namespace tessarin::ShortcutKeys
