#pragma once

#include "tests/support/AppearanceRestore.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessarin::test {

using ScreenMakers = std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>>;

// For each screen, both ways between light and dark: one shown through the switch and one made
// after it, handed to `compare`. The appearance is light again afterwards.
inline void compareSwitchedWithMade(const ScreenMakers& screens,
                                    const std::function<void(QWidget& switched, QWidget& made)>& compare)
{
    const AppearanceRestore restore;
    for (const auto& [name, make] : screens) {
        for (const auto& [from, to] : {std::pair{Appearance::light, Appearance::dark}, {Appearance::dark, Appearance::light}}) {
            SCOPED_TRACE(std::string(name) + (to == Appearance::dark ? ", switched to dark" : ", switched to light"));
            switchAppearance(from);
            const std::unique_ptr<QWidget> switched = make();
            switched->show();
            switchAppearance(to);
            const std::unique_ptr<QWidget> made = make();
            made->show();
            compare(*switched, *made);
        }
    }
}

} // namespace tessarin::test
