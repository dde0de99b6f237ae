#pragma once

// The scratch folders live beside the model, which sweeps them too.
#include "Tessarin/Model/PrivateScratchFolder.h"
