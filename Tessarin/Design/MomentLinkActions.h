#pragma once

#include <QUrl>

#include <functional>

namespace tessarin {

// Where the pages that show post cells send a post's link: the shell's opener (in-app preview
// or the default browser) and whether links currently go to the browser. Without an opener a
// link card does nothing.
struct MomentLinkActions {
    // The link of the post `postID`.
    std::function<void(QUrl url, QString postID)> open;
    // Absent: links count as going to the browser.
    std::function<bool()> usesDefaultBrowser;
};

} // namespace tessarin
