#pragma once

#include "Tessarin/Moments/MomentCell.h"

#include <QPointer>
#include <QUrl>

namespace tessarin {

class AppModel;

// The post cell's actions as calls on the application model, for the pages that host cells.
// Each call runs in a coroutine of its own that outlives the page.
MomentCellActions momentModelActions(QPointer<AppModel> model);

// Opens the media viewer at an image or video file of a loaded post; a file of no loaded post
// opens nothing.
void openMomentMediaFile(QPointer<AppModel> model, const QUrl& url);

} // namespace tessarin
