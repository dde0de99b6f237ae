#pragma once

#include "Tessarin/Screenshots/Scrolling/ScreenshotScrollStitcher.h"

#include <QFuture>
#include <QImage>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

namespace tessarin {

// Stitches the frames of one scrolling capture on a thread of its own, strictly one call after
// another in the order they were made; the stitcher is touched nowhere else.
class StitchWorker {
public:
    struct Update {
        ScreenshotScrollStitcher::AppendResult outcome;
        int frameCount = 0;
        int width = 0;  // pixels of the stitched image
        int height = 0;
    };
    // An update, or the error the stitch ended with; take() gives the first or throws the second.
    struct Answer {
        std::optional<Update> update;
        std::exception_ptr failure;
        Update take() const;
    };

    StitchWorker();
    // Waits for the call in hand.
    ~StitchWorker();

    // The first frame starts the stitch (a frame beyond the limits is answered limitReached);
    // every later one is appended. A call whose `stop` was requested before it began fails with
    // OperationCancelled.
    QFuture<Answer> process(QImage frame, std::stop_token stop);
    QFuture<std::optional<QImage>> composedImage();
    // Drops the stitcher.
    QFuture<void> reset();

private:
    struct State {
        std::optional<ScreenshotScrollStitcher> stitcher;
    };
    std::shared_ptr<State> m_state;
    QThreadPool m_pool;
};

} // namespace tessarin
