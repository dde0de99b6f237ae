#pragma once

#include "Tessarin/Screenshots/Results/ScreenshotCaptureFailure.h"

#include <QUrl>

#include <variant>

namespace tessarin {

// How one capture ended. A result with a file hands the file's temporary screenshot folder to
// whoever receives it; that owner removes it with removeTemporaryScreenshot.
struct ScreenshotCaptureResult {
    // Finished with "done": the picture goes to the pending-screenshot preview.
    struct Captured {
        QUrl url;
        friend bool operator==(const Captured&, const Captured&) = default;
    };
    // Finished with "forward": the picture goes to the forward sheet.
    struct Forward {
        QUrl url;
        friend bool operator==(const Forward&, const Forward&) = default;
    };
    struct Failed {
        ScreenshotCaptureFailure failure;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    // Cancelled, or ended without handing over a file (copy, pin).
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    std::variant<Captured, Forward, Failed, Cancelled> value;

    friend bool operator==(const ScreenshotCaptureResult&, const ScreenshotCaptureResult&) = default;
};

} // namespace tessarin
