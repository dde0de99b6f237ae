/*
 * Translates stored shortcuts to Qt keys and back. One table serves both directions of the key
 * lookup, and a pair of functions maps the modifier bits. combination() and matches() build on
 * these lookups, so a key missing from the table gives no combination and matches no key event.
 */
#include "Tessarin/Services/ShortcutKeys.h"

#include <array>
#include <utility>

namespace tessarin::ShortcutKeys {

namespace {
// Virtual key codes of the stored format for the keys a shortcut can use.
constexpr std::array<std::pair<quint16, int>, 49> table{{
    {0, Qt::Key_A},  {11, Qt::Key_B}, {8, Qt::Key_C},  {2, Qt::Key_D},  {14, Qt::Key_E}, {3, Qt::Key_F},
    {5, Qt::Key_G},  {4, Qt::Key_H},  {34, Qt::Key_I}, {38, Qt::Key_J}, {40, Qt::Key_K}, {37, Qt::Key_L},
    {46, Qt::Key_M}, {45, Qt::Key_N}, {31, Qt::Key_O}, {35, Qt::Key_P}, {12, Qt::Key_Q}, {15, Qt::Key_R},
    {1, Qt::Key_S},  {17, Qt::Key_T}, {32, Qt::Key_U}, {9, Qt::Key_V},  {13, Qt::Key_W}, {7, Qt::Key_X},
    {16, Qt::Key_Y}, {6, Qt::Key_Z},  {29, Qt::Key_0}, {18, Qt::Key_1}, {19, Qt::Key_2}, {20, Qt::Key_3},
    {21, Qt::Key_4}, {23, Qt::Key_5}, {22, Qt::Key_6}, {26, Qt::Key_7}, {28, Qt::Key_8}, {25, Qt::Key_9},
    {49, Qt::Key_Space}, {36, Qt::Key_Return}, {48, Qt::Key_Tab}, {53, Qt::Key_Escape}, {51, Qt::Key_Backspace},
    {117, Qt::Key_Delete}, {122, Qt::Key_F1}, {120, Qt::Key_F2}, {99, Qt::Key_F3}, {118, Qt::Key_F4},
    {96, Qt::Key_F5}, {27, Qt::Key_Minus}, {24, Qt::Key_Equal},
}};
} // namespace

std::optional<Qt::Key> qtKey(quint16 keyCode)
{
    // The table is not sorted, so the lookup scans it. Code 0 is a real key (A), which is why a
    // miss is nullopt and not 0.
    for (const auto& [code, key] : table) {
        if (code == keyCode)
            return Qt::Key(key);
    }
    return std::nullopt;
}

std::optional<quint16> keyCode(Qt::Key key)
{
    // Each Qt key stands once in the table, so the result is unambiguous: Qt::Key_C gives 8.
    for (const auto& [code, k] : table) {
        if (k == key)
            return code;
    }
    return std::nullopt;
}

Qt::KeyboardModifiers qtModifiers(quint32 modifiers)
{
    Qt::KeyboardModifiers result;
    if (modifiers & AppShortcut::shift)
        result |= Qt::ShiftModifier;
    if (modifiers & AppShortcut::control)
        result |= Qt::MetaModifier;
    if (modifiers & AppShortcut::option)
        result |= Qt::AltModifier;
    if (modifiers & AppShortcut::command)
        result |= Qt::ControlModifier;
    return result;
}

quint32 storedModifiers(Qt::KeyboardModifiers modifiers)
{
    // Mirrors qtModifiers(): a change to one mapping needs the same change in the other, or
    // recorded shortcuts stop matching.
    quint32 result = 0;
    if (modifiers & Qt::ShiftModifier)
        result |= AppShortcut::shift;
    if (modifiers & Qt::MetaModifier)
        result |= AppShortcut::control;
    if (modifiers & Qt::AltModifier)
        result |= AppShortcut::option;
    if (modifiers & Qt::ControlModifier)
        result |= AppShortcut::command;
    return result;
}

std::optional<QKeyCombination> combination(const AppShortcut& shortcut)
{
    const auto key = qtKey(shortcut.keyCode);
    if (!key)
        return std::nullopt;
    return QKeyCombination(qtModifiers(shortcut.modifiers), *key);
}

bool matches(const std::optional<AppShortcut>& shortcut, int key, Qt::KeyboardModifiers modifiers)
{
    if (!shortcut)
        return false;
    const auto wanted = qtKey(shortcut->keyCode);
    // Flags such as the keypad one are left out here, and the stored bits are masked as well, so
    // neither can spoil the comparison. An extra Shift still prevents a match.
    const Qt::KeyboardModifiers relevant =
        modifiers & (Qt::ShiftModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier);
    return wanted && *wanted == key && storedModifiers(relevant) == (shortcut->modifiers & AppShortcut::storedModifiers);
}

} // namespace tessarin::ShortcutKeys
