#pragma once

namespace tessarin {

// Runs the layout passes a change of a widget's height asks for (its parent's, the parent's
// parent's and a scroll area's, each posted by the one before) now, so that a scroll position
// can be set against the new heights before anything is drawn where it was.
void settlePostedLayouts();

} // namespace tessarin
