#pragma once

#include "Tessarin/Platform/FileManager/FileManagerReveal.h"

namespace tessarin {

class AppModel;

// Shows a local attachment file in the file manager; where neither the file manager nor the
// folder that holds it could be opened, a warning banner says so.
void revealAttachmentFile(const QUrl& file, AppModel* model, FileManagerRevealEnvironment environment = {});

} // namespace tessarin
