#pragma once

#include <QString>

namespace tessarin {

// A person's or group's name as it is shown: without the characters that draw nothing and only
// steer or hide (direction controls, zero-width spaces and joiners, word joiners, byte-order marks,
// variation selectors, tag characters, fillers), so that "alice" followed by a zero-width space, or
// a name that turns itself around, cannot pass for someone else. What joins emoji (the joiner
// between two pictographs, the emoji variation selector, the tags of a subdivision flag) and
// the joiners that shape Arabic or Indic letters stay. Line breaks and other control characters
// become one space or go. A name with nothing of the kind comes back as it is.
QString visibleName(const QString& name);

} // namespace tessarin
