#pragma once

#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinKit/Moments/MomentsEngine.h"

#include <QUuid>

#include <exception>
#include <stop_token>

namespace tessarin {

// One shared download of a moment medium: its token, its stop source and, once it ended, its
// outcome for every caller that joined it.
struct MomentsEngine::Download {
    QUuid id = QUuid::createUuid();
    std::stop_source stop;
    bool done = false;
    std::exception_ptr error;
    Wakeup finished;
};

} // namespace tessarin
