#pragma once

#include <QString>

class QMenuBar;

namespace tessarin {

// Starts and stops the desktop's own dictation through the main menu's "startDictation:" and
// "stopDictation:" items (found by object name, depth first, enabled and visible ones only) and
// logs each attempt with the current input method. Linux desktops offer no such item, so both
// answer false and the composer explains that dictation is unavailable. Main thread only.
namespace SystemDictation {

bool start(QMenuBar* mainMenu = nullptr);
bool stop(QMenuBar* mainMenu = nullptr);
void log(const QString& message);

// Performs the first enabled, visible item named `action` in the menu or its submenus.
bool performMenuAction(QMenuBar* mainMenu, const QString& action);
// The input method's language of the focused text input, or "-" without one.
QString currentInputSource();

} // namespace SystemDictation
} // namespace tessarin
