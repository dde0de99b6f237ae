#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The file preview window: loading, a PDF, a failure, a format it cannot show, and media.
void shootFilePreviewScreens(const TourShot& shoot);
// The document page: each format it shows, light and dark, and a large file shown cut short.
void shootDocumentPageScreens(const TourShot& shoot);

} // namespace tessarin
