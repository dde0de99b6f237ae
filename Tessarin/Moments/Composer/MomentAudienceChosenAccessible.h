#pragma once

#include <QAccessible>

class QObject;
class QString;

namespace tessarin {

// The friend chooser's chosen list as assistive technology sees it: a list of buttons, each
// named "移除" and the friend's name, whose press takes the friend off.
QAccessibleInterface* momentAudienceChosenAccessible(const QString& className, QObject* object);

} // namespace tessarin
