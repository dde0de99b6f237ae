#pragma once

#include "Tessarin/Model/MediaGallery.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace tessarin {

class AppModel;

// The files of a gallery item, as the gallery's screens read them through the model.
namespace MediaGalleryFiles {

// The stored thumbnail file of the item's attachment when its record names one inside the vault;
// nothing otherwise. Never throws and never downloads.
QCoro::Task<std::optional<QUrl>> localThumbnailURL(QPointer<AppModel> model, MediaGalleryItem item);
// The item's complete file: its attachment's, downloaded first when missing (which counts as a
// view), or its own file when it has no attachment. Throws MediaGalleryLoadError when there is
// none, the engine's error when the download fails, OperationCancelled when the model is gone.
QCoro::Task<QUrl> attachmentFileURL(QPointer<AppModel> model, MediaGalleryItem item);

} // namespace MediaGalleryFiles

} // namespace tessarin
