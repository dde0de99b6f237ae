#pragma once

#include "Tessarin/Attachments/AttachmentSaveItem.h"

#include <QList>

#include <stop_token>

class QFileDialog;

namespace tessarin {

class AppModel;

// Saving copies of attachments: one file through a save dialog, several into a chosen folder
// under their names made unique. Both start in the last folder used (else Downloads) with the
// names made safe; the copying runs off the main thread, and a failed copy shows "保存失败".
// Returns the dialog, which deletes itself when closed.
QFileDialog* presentAttachmentSaveAs(const QList<AttachmentSaveItem>& items, AppModel* model);
// The name a peer's file is offered under: one file name of bounded length with no folders,
// no leading dots and no control or direction-changing characters; the source's own name
// when the given one is blank.
QString safeSaveName(const AttachmentSaveItem& item);
// Writes a copy of the local file at the target as a new file of the user's own, readable as any
// file they save (the stored attachment is private to the account); replaces the target only
// once the copy is complete. False when the source cannot be read, the copy not written or
// `stop` was requested (nothing is left at the target then); `error` then says why, when given.
bool saveAttachmentCopy(const QString& source, const QString& target, std::stop_token stop = {},
                        QString* error = nullptr);

} // namespace tessarin
