#pragma once

class QWidget;

namespace tessarin {

// A control drawn from labels and icons in colours of their own does not grey itself when it is
// disabled. This dims it while it is disabled, as a plain button is dimmed, and undims it again.
void dimWhileDisabled(QWidget* control);

} // namespace tessarin
