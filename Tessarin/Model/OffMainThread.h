#pragma once

// The helper lives in the kit; this name stays for the screens that include it from here.
#include "TessarinKit/Session/OffMainThread.h"
