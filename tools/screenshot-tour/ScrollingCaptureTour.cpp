/*
 * Runs two scrolling captures on prepared frames instead of the real screen and shoots their
 * outline and control panel over a grab of the main window. The frames are cut from that same grab
 * at shifted heights, so they overlap like a page being scrolled. A shared script hands them to
 * the capture one by one; the second run has a single frame followed by an error, which pauses it.
 * Each capture is cancelled and has left the sessions before the tour goes on, and the window
 * returns to its place at the end.
 */
#include "tools/screenshot-tour/ScrollingCaptureTour.h"

#include "tools/screenshot-tour/TourWait.h"
#include "tools/screenshot-tour/TourWindowFrame.h"

#include "Tessarin/App/MainWindow.h"
#include "Tessarin/Screenshots/Capture/CaptureSnapshotService.h"
#include "Tessarin/Screenshots/Capture/GlobalScreenSpace.h"
#include "Tessarin/Screenshots/Scrolling/ScreenshotScrollingCapture.h"
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureHUD.h"
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureOutline.h"
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureSessions.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace tessarin {

namespace {

// State shared between the scene and the frame requests of one capture: `served` is the index of
// the next frame and also the count already given out, and `failNext` asks for a single error once
// the frames are used up.
struct TourFrames {
    QList<QImage> frames;
    bool failNext = false;
    int served = 0;
};

// The frames in order, then an error when asked, then a wait until the capture is stopped.
QCoro::Task<QImage> tourFrame(std::shared_ptr<TourFrames> script, std::stop_token stop)
{
    // Even a wait of zero goes through the event loop, so a frame isn't delivered inside the call
    // that asked for it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (script->served < script->frames.size()) {
        // A copy: returning the element itself would move it out of the list.
        const QImage frame = script->frames[script->served++];
        co_return frame;
    }
    if (script->failNext) {
        // Cleared before throwing, so that only one request fails.
        script->failNext = false;
        throw CaptureSnapshotService::CaptureError(CaptureSnapshotService::CaptureError::Kind::windowExclusionUnsupported);
    }
    QTimer stopped;
    stopped.setSingleShot(true);
    const std::stop_callback onStop(stop, [&stopped] { stopped.start(0); });
    co_await qCoro(&stopped).waitForTimeout();
    throw OperationCancelled();
}

// The desktop as it would look: the window, the outline around the region and the panel.
void shootDesktop(const TourShot& shoot, const QString& name, const QImage& desktop, ScreenshotScrollingCapture* capture)
{
    // Painting detaches this copy from `desktop`, which stays clean for the next shot.
    QImage composed = desktop;
    QPainter painter(&composed);
    // A capture may have no outline, but its panel is used unchecked, so `makeHUD()` must have
    // run.
    if (ScrollingCaptureOutline* outline = capture->outline())
        painter.drawPixmap(outline->pos(), outline->grab());
    painter.drawPixmap(capture->hud()->pos(), capture->hud()->grab());
    painter.end();
    shootPicture(shoot, name, composed);
}

} // namespace

void shootScrollingCaptureScreens(const TourShot& shoot, MainWindow* window)
{
    // The tour's screen is the main window's size, with the window at its top left.
    const QPoint placed = window->pos();
    // The outline and the panel are drawn into the grab at their screen positions, which fit only
    // while the window starts at the screen's origin.
    window->move(0, 0);
    const QImage desktop = window->grab().toImage();
    const QRect region(300, 330, 420, 220);
    // With the region's top at 330, the frames start at rows 210, 250 and 290 of the grab. Each is
    // 220 rows high, so neighbours share 180 rows by which they can be joined.
    auto script = std::make_shared<TourFrames>();
    // The page scrolled by 40 and then 80 rows: the window's conversation, a little lower each time.
    for (int scrolled : {0, 40, 80})
        script->frames.append(desktop.copy(region.translated(0, scrolled - 120)));
    QScreen* screen = QGuiApplication::primaryScreen();
    const GlobalScreenSpace space(screen ? QRectF(screen->geometry()) : QRectF(0, 0, 1000, 800));
    ScrollingCaptureSessions sessions;
    ScreenshotScrollingCapture::Environment environment;
    // The region and window arguments are ignored. The script is passed on as a shared pointer by
    // value, so a suspended request keeps it alive by itself.
    environment.captureFrame = [script](QRectF, QSet<quint32>, std::stop_token stop) { return tourFrame(script, stop); };
    environment.frameInterval = std::chrono::milliseconds(1);
    auto* capture = new ScreenshotScrollingCapture(space.fromToolkit(QRectF(region)), environment, [](std::optional<QImage>) {});
    sessions.insert(capture);
    capture->makeHUD();
    capture->start();
    // Three frames served only means that the last one was handed out; the wait on the label below
    // holds the shot back until the panel counts three segments too.
    tourWaitUntil([&] { return script->served == 3 && capture->hasImage(); });
    tourWaitUntil([&] { return capture->sizeLabel()->text().contains(QStringLiteral("3 段")); });
    shootDesktop(shoot, QStringLiteral("scrolling-capture-01-stitching"), desktop, capture);

    capture->cancel();
    // `sessions` is local and is used again for the second capture, so the first has to be gone
    // from it.
    tourWaitUntil([&] { return sessions.activeSessions().isEmpty(); });

    auto failing = std::make_shared<TourFrames>();
    // One frame gives the capture a picture to show, and the second request then raises the error.
    failing->frames = script->frames.mid(0, 1);
    failing->failNext = true;
    environment.captureFrame = [failing](QRectF, QSet<quint32>, std::stop_token stop) { return tourFrame(failing, stop); };
    auto* paused = new ScreenshotScrollingCapture(space.fromToolkit(QRectF(region)), environment, [](std::optional<QImage>) {});
    sessions.insert(paused);
    paused->makeHUD();
    paused->start();
    tourWaitUntil([&] { return paused->phase() == ScreenshotScrollingCapture::Phase::paused; });
    shootDesktop(shoot, QStringLiteral("scrolling-capture-02-paused"), desktop, paused);
    paused->cancel();
    tourWaitUntil([&] { return sessions.activeSessions().isEmpty(); });
    window->move(placed);
}

} // namespace tessarin
