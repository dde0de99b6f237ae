#pragma once

#include "Tessarin/Design/AppearanceSwitch.h"

#include <QApplication>
#include <QPalette>

namespace tessarin::test {

// A test that switches between light and dark leaves the light appearance and the application's
// palette as it found them, however it ends, so the next test in the process starts from them.
class AppearanceRestore {
public:
    AppearanceRestore() : m_palette(QApplication::palette()) {}
    ~AppearanceRestore()
    {
        switchAppearance(Appearance::light);
        QApplication::setPalette(m_palette);
    }
    AppearanceRestore(const AppearanceRestore&) = delete;
    AppearanceRestore& operator=(const AppearanceRestore&) = delete;

private:
    QPalette m_palette;
};

} // namespace tessarin::test
