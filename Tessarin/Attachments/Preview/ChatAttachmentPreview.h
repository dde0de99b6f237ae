#pragma once

#include "Tessarin/Attachments/Preview/FilePreviewRequest.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QString>

#include <functional>

namespace tessarin {

class AppModel;
class FilePreviewWindows;

// Opening a chat message's file attachment in the preview window. The preview shows a private
// copy of the stored file in a scratch folder of its own, which goes when its window closes or
// shows another file and is never handed to another program; the actions work on the stored
// file, which the model downloads first where needed.
namespace ChatAttachmentPreview {

inline const QString folderPrefix = QStringLiteral("tessarin-preview-");
QString defaultRoot();

// What the preview's 转发 does with the message: whoever opens the preview decides. Without one
// the menu has no 转发.
using ForwardMessage = std::function<void(const MessageRecord& message)>;

// The request for one attachment; `scratchRoot` is where the private copies go.
FilePreviewRequest request(AppModel* model, const BlobID& blob, const QString& fileName, const MessageRecord& message,
                           const QString& scratchRoot, ForwardMessage forward);
// Shows the attachment in the preview window of its category; false for images and files
// without one, which nothing here opens.
bool open(AppModel* model, const BlobID& blob, const QString& fileName, const MessageRecord& message,
          ForwardMessage forward);
// The model's preview windows, made on first use; they live and die with the model.
FilePreviewWindows* windows(AppModel* model);

// A private copy of `source` alone in a new folder under `root`, named by the extension only;
// off the main thread. Throws when it cannot be made, leaving nothing behind.
QCoro::Task<QUrl> makePrivateCopy(QString source, QString extension, QString root);
void removePrivateCopy(const QUrl& copy, const QString& root);
// Removes the copies an earlier run left behind.
void sweep(const QString& root = defaultRoot());

} // namespace ChatAttachmentPreview
} // namespace tessarin
