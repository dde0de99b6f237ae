#pragma once

#include <QUrl>

namespace tessarin {

// Shows a local file selected in the desktop's file manager (the freedesktop FileManager1
// service); where no file manager answers, opens the folder that holds it instead.
void revealInFileManager(const QUrl& file);

} // namespace tessarin
