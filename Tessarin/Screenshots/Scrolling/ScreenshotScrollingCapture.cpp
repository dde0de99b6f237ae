/*
 * Runs one scrolling capture from the first frame to the completion callback. start() launches the
 * sample() loop, which takes a frame, has the worker stitch it, shows the outcome and waits for
 * the next; finish() leads to compose() and cancel() to windDown(), and both arrive at end().
 * m_phase decides what may happen next. The tasks are not cut off but asked to stop, and follow-up
 * work waits in m_afterSampling and m_afterFinishing until the running task has ended. After a
 * wait, a task checks that the object still exists before using it.
 */
#include "Tessarin/Screenshots/Scrolling/ScreenshotScrollingCapture.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Screenshots/Capture/CaptureSnapshotService.h"
#include "Tessarin/Screenshots/Capture/GlobalScreenSpace.h"
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureHUD.h"
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureOutline.h"
#include "Tessarin/Model/CancellationCheck.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace tessarin {

namespace {

using Clock = std::chrono::steady_clock;
using Result = ScreenshotScrollStitcher::AppendResult;

bool isUsable(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
           && std::isfinite(rect.height()) && rect.width() > 0 && rect.height() > 0;
}

// Tests the figures after an accepted frame, so a capture that lands exactly on a limit pauses at
// once and not only when the next frame is refused.
bool atLimit(const StitchWorker::Update& update)
{
    return update.frameCount >= ScreenshotScrollStitcher::maximumFrames
           || update.height >= ScreenshotScrollStitcher::maximumOutputHeight
           || qint64(update.width) * update.height >= ScreenshotScrollStitcher::maximumOutputArea;
}

// The main display's frame in the toolkit's space: where global screen space has its origin.
GlobalScreenSpace screenSpace()
{
    QScreen* main = QGuiApplication::primaryScreen();
    return GlobalScreenSpace(main ? QRectF(main->geometry()) : QRectF(0, 0, 1000, 800));
}

} // namespace

ScreenshotScrollingCapture::CaptureFailure::CaptureFailure(Kind kind) : m_kind(kind), m_utf8(description().toUtf8()) {}

QString ScreenshotScrollingCapture::CaptureFailure::description() const
{
    switch (m_kind) {
    case Kind::noImage:
        return tr("还没有可保留的截图。");
    case Kind::compositionFailed:
        break;
    }
    return tr("无法生成长截图，可以重试或取消。");
}

ScreenshotScrollingCapture::ScreenshotScrollingCapture(QRectF region, Environment environment, Completion completion,
                                                       QObject* parent)
    : QObject(parent), m_identifier(QUuid::createUuid()), m_region(region), m_environment(std::move(environment)),
      m_worker(std::make_unique<StitchWorker>()), m_completion(std::move(completion)),
      m_hud(std::make_unique<ScrollingCaptureHUD>())
{
    connect(m_hud->finishButton(), &QPushButton::clicked, this, &ScreenshotScrollingCapture::finish);
    connect(m_hud->resumeButton(), &QPushButton::clicked, this, &ScreenshotScrollingCapture::start);
    connect(m_hud->cancelButton(), &QPushButton::clicked, this, &ScreenshotScrollingCapture::cancel);
}

// The tasks may still be suspended; they see the stop request and, through their QPointer, that
// the object is gone.
ScreenshotScrollingCapture::~ScreenshotScrollingCapture()
{
    m_samplingStop.request_stop();
    m_finishingStop.request_stop();
}

QLabel* ScreenshotScrollingCapture::statusLabel() const { return m_hud->statusLabel(); }
QLabel* ScreenshotScrollingCapture::sizeLabel() const { return m_hud->sizeLabel(); }
QPushButton* ScreenshotScrollingCapture::finishButton() const { return m_hud->finishButton(); }
QPushButton* ScreenshotScrollingCapture::resumeButton() const { return m_hud->resumeButton(); }
QPushButton* ScreenshotScrollingCapture::cancelButton() const { return m_hud->cancelButton(); }

// Works in global space, where y grows upward, so the region's bottom() is its upper edge. The
// four places are above, below, right and left; for a region from y 100 to 500 the panel above
// starts at 510. If none fits inside the visible area, its upper right corner is used, even over
// the region.
QRectF ScreenshotScrollingCapture::hudFrame(const QRectF& region, const QList<std::pair<QRectF, QRectF>>& screens)
{
    QRectF allowed(0, 0, 1000, 800);
    double largest = -1;
    for (const auto& [frame, visible] : screens) {
        const QRectF overlap = frame.intersected(region);
        const double area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (area > largest) {
            largest = area;
            allowed = visible;
        }
    }
    const QSizeF size = ScrollingCaptureHUD::panelSize;
    const double gap = 10;
    // Global space grows upward: "above" is the larger y.
    const QPointF tries[] = {
        {region.left(), region.bottom() + gap},
        {region.left(), region.top() - size.height() - gap},
        {region.right() + gap, region.bottom() - size.height()},
        {region.left() - size.width() - gap, region.bottom() - size.height()},
    };
    for (const QPointF& origin : tries) {
        const QRectF frame(origin, size);
        if (allowed.contains(frame))
            return frame;
    }
    const double margin = 12;
    return QRectF(QPointF(allowed.right() - size.width() - margin, allowed.bottom() - size.height() - margin), size);
}

void ScreenshotScrollingCapture::makeHUD()
{
    const GlobalScreenSpace space = screenSpace();
    if (isUsable(m_region)) {
        m_outline = std::make_unique<ScrollingCaptureOutline>(space.toToolkit(m_region).toAlignedRect());
        m_outline->show();
    }
    QList<std::pair<QRectF, QRectF>> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append({space.fromToolkit(screen->geometry()), space.fromToolkit(screen->availableGeometry())});
    m_hud->setGeometry(space.toToolkit(hudFrame(m_region, screens)).toRect());
    updateControls();
    m_hud->show();
    m_hud->raise();
}

void ScreenshotScrollingCapture::start()
{
    if ((m_phase != Phase::starting && m_phase != Phase::paused) || m_limitReached)
        return;
    ++m_generation;
    m_phase = Phase::sampling;
    m_failedMatches = 0;
    setStatus(tr("手动向下滚动，尽量保留前后画面的重叠区域。"));
    updateControls();
    // A stop request cannot be withdrawn, so each run needs a source of its own. The task is not
    // awaited: it runs up to its first wait and then goes on from the event loop.
    m_samplingStop = std::stop_source();
    m_sampling = true;
    sample(m_generation, m_samplingStop.get_token());
}

// The generation keeps an outdated loop from reporting the end of a newer one through
// samplingEnded().
QCoro::Task<void> ScreenshotScrollingCapture::sample(int generation, std::stop_token stop)
{
    QPointer<ScreenshotScrollingCapture> self(this);
    while (self && m_phase == Phase::sampling && !stop.stop_requested()) {
        const Clock::time_point started = Clock::now();
        QCoro::Task<StitchWorker::Answer> taking = takeFrame(stop);
        const StitchWorker::Answer answer = co_await std::move(taking);
        if (!self)
            co_return;
        if (answer.failure) {
            pauseForFailure(answer.failure);
            break;
        }
        // Finishing is not listed: a frame under way when finish() was pressed is still added.
        if (m_phase == Phase::cancelling || m_phase == Phase::ended)
            break;
        handleUpdate(*answer.update);
        if (m_phase != Phase::sampling)
            break;
        // Counted from the start of the frame: with an interval of 400 ms and 150 ms spent on
        // capture and stitching, 250 ms are left. A slower frame is followed without a pause.
        QCoro::Task<bool> waiting = waitUntil(started + m_environment.frameInterval, stop);
        const bool waited = co_await std::move(waiting);
        if (!self || !waited)
            break;
    }
    if (self && m_generation == generation)
        samplingEnded();
}

// Turns an exception into answer.failure, so callers read a result and need no try. m_inFlight is
// true meanwhile, which tells finish() to let the frame complete.
QCoro::Task<StitchWorker::Answer> ScreenshotScrollingCapture::takeFrame(std::stop_token stop)
{
    QPointer<ScreenshotScrollingCapture> self(this);
    m_inFlight = true;
    StitchWorker* worker = m_worker.get();
    StitchWorker::Answer answer;
    try {
        QCoro::Task<QImage> capturing = m_environment.captureFrame(m_region, excludedWindowIDs(), stop);
        const QImage frame = co_await std::move(capturing);
        if (!self || stop.stop_requested())
            throw OperationCancelled();
        QFuture<StitchWorker::Answer> stitching = worker->process(frame, stop);
        answer = co_await stitching;
    } catch (...) {
        answer = {std::nullopt, std::current_exception()};
    }
    if (self)
        m_inFlight = false;
    co_return answer;
}

// Gives false when stopped early. Uses only its locals, so it may end after the object is gone.
// The callback starts the timer, so request_stop() must be called on the timer's thread; the timer
// is declared first so that it outlives the callback.
QCoro::Task<bool> ScreenshotScrollingCapture::waitUntil(Clock::time_point deadline, std::stop_token stop)
{
    QTimer timer;
    timer.setSingleShot(true);
    bool stopped = false;
    const std::stop_callback onStop(stop, [&] {
        stopped = true;
        timer.start(0);
    });
    // A stop requested earlier runs the callback during its construction; the zero timeout set
    // there must not be replaced.
    if (!stopped) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        timer.start(int(std::max<qint64>(0, remaining.count())));
    }
    co_await qCoro(&timer).waitForTimeout();
    co_return !stopped;
}

// Also called for frames that arrive while finishing. Then the status text stays, but reaching a
// limit still pauses, which makes compose() stop and leaves the picture to be kept from the paused
// state.
void ScreenshotScrollingCapture::handleUpdate(const StitchWorker::Update& update)
{
    m_hasImage = update.frameCount >= 1;
    if (update.frameCount >= 1)
        m_hud->sizeLabel()->setText(tr("已拼接 %1 段 · %2 × %3")
                                           .arg(QString::number(update.frameCount), QString::number(update.width),
                                                QString::number(update.height)));
    const bool sampling = m_phase == Phase::sampling;
    switch (update.outcome.kind) {
    case Result::Kind::limitReached:
        pause(tr("已达到长截图大小或段数上限。"), true);
        break;
    case Result::Kind::unchanged:
        m_failedMatches = 0;
        if (sampling)
            setStatus(tr("画面未变化，正在等待你继续向下滚动。"));
        break;
    case Result::Kind::accepted:
        m_failedMatches = 0;
        if (sampling)
            setStatus(tr("已接上新的内容，可继续向下滚动。"));
        if (atLimit(update))
            pause(tr("已达到长截图大小或段数上限。"), true);
        break;
    case Result::Kind::rejected:
        // Reset by an unchanged or accepted frame, so only refusals in a row lead to a pause.
        ++m_failedMatches;
        if (sampling) {
            setStatus(update.outcome.reason);
            if (m_failedMatches >= rejectionsBeforePause)
                pause(update.outcome.reason, false);
        }
        break;
    }
    updateControls();
}

void ScreenshotScrollingCapture::pause(const QString& reason, bool limit)
{
    if (m_phase == Phase::cancelling || m_phase == Phase::ended)
        return;
    m_phase = Phase::paused;
    m_limitReached = limit;
    setStatus(tr("已暂停：") + reason);
    updateControls();
}

void ScreenshotScrollingCapture::pauseForFailure(const std::exception_ptr& failure)
{
    // A capture that was called off is never reported.
    if (!isCancellation(failure))
        pause(failureText(failure), false);
}

void ScreenshotScrollingCapture::finish()
{
    if (!m_hasImage || (m_phase != Phase::sampling && m_phase != Phase::paused))
        return;
    const bool wasSampling = m_phase == Phase::sampling;
    m_phase = Phase::finishing;
    setStatus(tr("正在整理长截图，请稍候…"));
    updateControls();
    // A frame on its way is still stitched; otherwise the wait for the next one ends now.
    if (!m_inFlight)
        m_samplingStop.request_stop();
    // compose() gets its own stop source, as the sampling one may just have been stopped. It waits
    // for the loop to end, so two frames are not taken at the same time.
    m_finishingStop = std::stop_source();
    m_finishing = true;
    const std::stop_token stop = m_finishingStop.get_token();
    auto run = [this, wasSampling, stop] { compose(wasSampling, stop); };
    if (m_sampling)
        m_afterSampling.push_back(run);
    else
        run();
}

// Takes one more frame when sampling was under way, so what was scrolled since the last one is
// included, then has the strips joined. A failed or refused last frame pauses instead of
// delivering a shorter picture; finish() from the pause then skips the extra frame.
// finishingEnded() is called before each return while the object lives, since a cancel may be
// queued behind it.
QCoro::Task<void> ScreenshotScrollingCapture::compose(bool takeLastFrame, std::stop_token stop)
{
    QPointer<ScreenshotScrollingCapture> self(this);
    auto going = [&] { return self && m_phase == Phase::finishing && !stop.stop_requested(); };
    if (going() && takeLastFrame) {
        QCoro::Task<StitchWorker::Answer> taking = takeFrame(stop);
        const StitchWorker::Answer answer = co_await std::move(taking);
        if (!self)
            co_return;
        if (answer.failure) {
            pauseForFailure(answer.failure);
            finishingEnded();
            co_return;
        }
        handleUpdate(*answer.update);
        if (answer.update->outcome.kind == Result::Kind::rejected) {
            pause(tr("最后一段未能接上。") + answer.update->outcome.reason, false);
            finishingEnded();
            co_return;
        }
    }
    if (!going()) {
        if (self)
            finishingEnded();
        co_return;
    }
    QFuture<std::optional<QImage>> composing = m_worker->composedImage();
    const std::optional<QImage> image = co_await composing;
    if (!self)
        co_return;
    if (!image) {
        pause(CaptureFailure(CaptureFailure::Kind::compositionFailed).description(), false);
        finishingEnded();
        co_return;
    }
    if (!going()) {
        finishingEnded();
        co_return;
    }
    // The picture is already in a local, so the worker can be reset before the result is
    // delivered.
    QFuture<void> resetting = m_worker->reset();
    co_await resetting;
    if (!self)
        co_return;
    finishingEnded();
    end(*image);
}

// Hides the panels at once, but the completion follows only after the running tasks have ended. If
// finish() came first, its queued compose() sees the stop and calls finishingEnded(), and the
// entry queued here then goes on to windDown().
void ScreenshotScrollingCapture::cancel()
{
    if (m_phase == Phase::cancelling || m_phase == Phase::ended)
        return;
    m_phase = Phase::cancelling;
    m_samplingStop.request_stop();
    m_finishingStop.request_stop();
    closePanels();
    // The sampling task first, then the finishing one, then the stitcher goes.
    auto afterFinishing = [this] {
        if (m_finishing)
            m_afterFinishing.push_back([this] { windDown(); });
        else
            windDown();
    };
    if (m_sampling)
        m_afterSampling.push_back(afterFinishing);
    else
        afterFinishing();
}

QCoro::Task<void> ScreenshotScrollingCapture::windDown()
{
    QPointer<ScreenshotScrollingCapture> self(this);
    QFuture<void> resetting = m_worker->reset();
    co_await resetting;
    if (self)
        end(std::nullopt);
}

void ScreenshotScrollingCapture::end(std::optional<QImage> result)
{
    if (m_phase == Phase::ended)
        return;
    m_phase = Phase::ended;
    closePanels();
    // Taken out first, so it runs at most once, and the lines after the signal use no member.
    Completion completion = std::exchange(m_completion, nullptr);
    emit ended();
    if (completion)
        completion(std::move(result));
}

void ScreenshotScrollingCapture::samplingEnded()
{
    m_sampling = false;
    // The list is emptied before its entries run, so work queued meanwhile goes into a new list.
    // Entries run in the order they were added, that of finish() before that of a later cancel().
    for (const std::function<void()>& next : std::exchange(m_afterSampling, {}))
        next();
}

void ScreenshotScrollingCapture::finishingEnded()
{
    m_finishing = false;
    for (const std::function<void()>& next : std::exchange(m_afterFinishing, {}))
        next();
}

void ScreenshotScrollingCapture::setStatus(const QString& text)
{
    m_hud->statusLabel()->setText(text);
}

// Derives the buttons from m_phase, m_hasImage and m_limitReached, so it has to follow a change of
// those.
void ScreenshotScrollingCapture::updateControls()
{
    const bool paused = m_phase == Phase::paused;
    QPushButton* finish = m_hud->finishButton();
    finish->setText(paused ? tr("保留已捕获部分") : tr("完成"));
    finish->setEnabled(m_hasImage && (m_phase == Phase::sampling || paused));
    m_hud->resumeButton()->setVisible(paused);
    m_hud->resumeButton()->setEnabled(paused && !m_limitReached);
    m_hud->cancelButton()->setEnabled(m_phase != Phase::cancelling && m_phase != Phase::ended);
    QLabel* status = m_hud->statusLabel();
    QPalette palette = status->palette();
    palette.setColor(QPalette::WindowText,
                     paused ? DesignTokens::systemOrange().in(status) : DesignTokens::secondaryLabel().in(status));
    status->setPalette(palette);
}

// Called by both cancel() and end(). The panel is only hidden because updateControls() and the
// label accessors still use it; the outline has no further use.
void ScreenshotScrollingCapture::closePanels()
{
    m_hud->hide();
    if (m_outline) {
        m_outline->hide();
        m_outline.reset();
    }
}

QSet<quint32> ScreenshotScrollingCapture::excludedWindowIDs() const
{
    QSet<quint32> ids;
    auto add = [&ids](const QWidget* panel) {
        // internalWinId() reads the id without creating a native window, as winId() would.
        if (panel && panel->isVisible() && panel->internalWinId() > 0)
            ids.insert(quint32(panel->internalWinId()));
    };
    add(m_hud.get());
    // Drawn outside the region, so it needs leaving out only where that can be done.
    if (m_environment.capturesLeaveWindowsOut)
        add(m_outline.get());
    return ids;
}

// Rethrows to choose by type; errors of other types, such as a StitchError, get the general text.
// The pointer must not be null.
QString ScreenshotScrollingCapture::failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CaptureSnapshotService::CaptureError& error) {
        return error.description();
    } catch (const CaptureFailure& error) {
        return error.description();
    } catch (...) {
    }
    return tr("暂时无法采集画面，可以重试、保留已捕获部分或取消。");
}

} // namespace tessarin
