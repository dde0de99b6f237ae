#pragma once

#include "Tessarin/Chat/Bubbles/MessageBubbleInputs.h"

namespace tessarin {

// A plain stand-in for the attachment screens' save-as: one file through a save dialog, several
// into a chosen folder under their names made unique; a failed copy shows "保存失败".
void presentAttachmentSaveAs(const QList<AttachmentSaveItem>& items, AppModel* model);
// "name.ext", then "name(1).ext", "name(2).ext", … until no file of that name exists in the folder.
QString uniqueFileName(const QString& folder, const QString& name);

} // namespace tessarin
