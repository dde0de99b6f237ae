#pragma once

#include <QAccessible>

class QObject;
class QString;

namespace tessarin {

// The painted rows of the activity list as assistive technology sees them: a list of buttons,
// each named after who acted, when, and the comment or "赞了你" for a like.
QAccessibleInterface* momentActivityListAccessible(const QString& className, QObject* object);

} // namespace tessarin
