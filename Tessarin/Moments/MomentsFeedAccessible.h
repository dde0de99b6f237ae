#pragma once

#include <QAccessible>

class QObject;
class QString;

namespace tessarin {

// The painted feed as assistive technology sees it: a list whose children are the posts'
// video tiles and link cards, as buttons named after what a press does or where it leads.
QAccessibleInterface* momentsFeedAccessible(const QString& className, QObject* object);

} // namespace tessarin
