#pragma once

#include <functional>

namespace tessarin {

class RootView;
class SectionContent;

// The feature sections of the ready layout, made by the application when a section first
// opens, so the shell knows its rail and card but not the features. A section without a maker
// shows its placeholder.
struct FeatureSections {
    using Maker = std::function<SectionContent*(RootView& root)>;
    Maker contacts;
    Maker discover;
    Maker favorites;
};

} // namespace tessarin
