#pragma once

#include "Tessarin/Attachments/Preview/DocumentPreview.h"
#include "Tessarin/Platform/WebEngine/WebEngineSandbox.h"

#include <memory>

namespace tessarin {

// The document preview of a new preview window: the sealed page of the web module, where the
// web engine can start its sandbox. Where it cannot (see WebEngineSandbox), the engine is never
// started and the preview fails every file with the reason "sandbox"; where the module cannot be
// opened, with "module". The window says why and stays.
std::unique_ptr<DocumentPreview> makeSandboxedDocumentPreview(const WebEngineSandbox& sandbox);

} // namespace tessarin
