#pragma once

#include <QAccessible>

class QObject;
class QString;

namespace tessarin {

class EmojiPickerGrid;

// The emoji grid as assistive technology sees it: a list of its cells, each a button named
// after its emoji, with the hint of what a press and a right click do.
QAccessibleInterface* emojiPickerGridAccessible(const QString& className, QObject* object);
// A new, unregistered interface of the grid's cell `id`; the grid keeps and registers it.
QAccessibleInterface* newEmojiPickerCellAccessible(EmojiPickerGrid* grid, const QString& id);

} // namespace tessarin
