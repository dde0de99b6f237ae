#pragma once

class QColor;
class QPushButton;

namespace tessarin::ProminentButton {

// Fills the button with the tint and white text while it is enabled. Disabled, it keeps the
// palette's disabled colours, so a button that cannot be pressed does not look pressable.
void tint(QPushButton* button, const QColor& color);

} // namespace tessarin::ProminentButton
