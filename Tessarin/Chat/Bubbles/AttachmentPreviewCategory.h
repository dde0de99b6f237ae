#pragma once

// The classification lives with the model, whose media gallery uses it too.
#include "Tessarin/Model/AttachmentPreviewCategory.h"
