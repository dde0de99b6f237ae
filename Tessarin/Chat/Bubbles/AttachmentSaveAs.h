#pragma once

#include "Tessarin/Chat/Bubbles/MessageBubbleInputs.h"

namespace tessarin {

// A plain stand-in for the attachment screens' save-as: one file through a save dialog, several
// into a chosen folder under their names made unique; a failed copy shows "保存失败".
void presentAttachmentSaveAs(const QList<AttachmentSaveItem>& items, AppModel* model);
// Writes a copy of the local file at the target as a new file of the user's own, readable as any
// file they save (the stored attachment is private to the account); replaces the target only
// once the copy is complete. False when the source cannot be read or the copy not written.
bool saveAttachmentCopy(const QString& source, const QString& target);
// "name.ext", then "name(1).ext", "name(2).ext", … until no file of that name exists in the folder.
QString uniqueFileName(const QString& folder, const QString& name);

} // namespace tessarin
