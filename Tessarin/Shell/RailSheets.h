#pragma once

#include "Tessarin/Design/MomentLinkActions.h"

#include <functional>

class QDialog;
class QWidget;

namespace tessarin {

// The sheets the navigation rail opens, made by the application: the own profile card popped
// up at `anchor` (its moments row calls `openMoments`), and the "我的朋友圈" sheet over `window`,
// whose links go to `links`. One without a maker does not open.
struct RailSheets {
    std::function<QWidget*(QWidget* anchor, std::function<void()> openMoments)> profileCard;
    std::function<QDialog*(QWidget* window, const MomentLinkActions& links)> ownMoments;
};

} // namespace tessarin
