/*
 * Runs all stitching as jobs on a one-thread pool, so the caller never waits for it. Each job
 * holds a shared pointer to the state with the stitcher, and running in order is what lets them
 * use it without a lock. Failures while processing a frame travel back inside the Answer, and
 * take() throws them again for the caller.
 */
#include "Tessarin/Screenshots/Scrolling/StitchWorker.h"

#include "TessarinCore/Connection/OperationCancelled.h"

#include <QtConcurrent>

namespace tessarin {

StitchWorker::Update StitchWorker::Answer::take() const
{
    if (failure)
        std::rethrow_exception(failure);
    return *update;
}

StitchWorker::StitchWorker() : m_state(std::make_shared<State>())
{
    // One thread: calls run in the order they were made.
    m_pool.setMaxThreadCount(1);
}

StitchWorker::~StitchWorker()
{
    // Blocks until queued and running jobs are done.
    m_pool.waitForDone();
}

QFuture<StitchWorker::Answer> StitchWorker::process(QImage frame, std::stop_token stop)
{
    return QtConcurrent::run(&m_pool, [state = m_state, frame = std::move(frame), stop]() -> Answer {
        try {
            // Checked once, before the stitcher is touched; a stop asked for later does not
            // interrupt the append.
            if (stop.stop_requested())
                throw OperationCancelled();
            using Result = ScreenshotScrollStitcher::AppendResult;
            if (!state->stitcher) {
                const qint64 height = frame.height();
                // Dividing the area limit avoids forming a large product, and max keeps a height
                // of 0 from being the divisor. A frame refused here creates no stitcher, so the
                // next one is again treated as the first.
                if (height > ScreenshotScrollStitcher::maximumOutputHeight
                    || frame.width() > ScreenshotScrollStitcher::maximumOutputArea / std::max<qint64>(height, 1))
                    return {Update{Result::limitReached(), 0, 0, 0}, {}};
                state->stitcher.emplace(frame);
                const ScreenshotScrollStitcher& stitcher = *state->stitcher;
                return {Update{Result::accepted(), stitcher.frameCount(), stitcher.frameWidth(), stitcher.outputHeight()}, {}};
            }
            ScreenshotScrollStitcher& stitcher = *state->stitcher;
            const Result outcome = stitcher.append(frame);
            return {Update{outcome, stitcher.frameCount(), stitcher.frameWidth(), stitcher.outputHeight()}, {}};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
}

QFuture<std::optional<QImage>> StitchWorker::composedImage()
{
    // Queued behind the frames already submitted, so the image includes them; without a stitcher
    // the result is empty.
    return QtConcurrent::run(&m_pool, [state = m_state]() -> std::optional<QImage> {
        return state->stitcher ? state->stitcher->composedImage() : std::nullopt;
    });
}

QFuture<void> StitchWorker::reset()
{
    return QtConcurrent::run(&m_pool, [state = m_state] { state->stitcher.reset(); });
}

} // namespace tessarin
