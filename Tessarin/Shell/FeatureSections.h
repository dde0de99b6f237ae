#pragma once

#include "Tessarin/Shell/RailSheets.h"

#include <functional>

class QWidget;

namespace tessarin {

class ChatsSection;
class RootView;
class SectionContent;

// What the application makes for the shell, so the shell knows its rail, card and phases but
// not the features: the feature sections of the ready layout, made when a section first opens
// (one without a maker shows its placeholder); the screens of the sign-in, unlock and revoked
// phases, made each time the phase begins (one without a maker is blank); and the hooks that
// open the model's windows and sheets over the root view, made once with it.
struct FeatureSections {
    // The chats section is named by its type: the root view follows its navigation and carries
    // its composer over a rebuild.
    std::function<ChatsSection*(RootView& root)> chats;
    using Maker = std::function<SectionContent*(RootView& root)>;
    Maker contacts;
    Maker discover;
    Maker favorites;

    using Screen = std::function<QWidget*()>;
    Screen onboarding;
    Screen relogin;
    Screen locked;
    Screen revoked;

    // The own profile card and moments sheet the rail opens.
    RailSheets rail;

    // Makes the hooks as children of the root view, which owns them.
    std::function<void(RootView& root)> attachHooks;
};

} // namespace tessarin
