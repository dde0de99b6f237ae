/*
 * Takes pictures of the displays through a ScreenCaptureSource and lists the windows on them, all
 * expressed in global screen space. captureRegion builds on captureDisplays and hands its
 * snapshots to composeRegionImage. captureDisplays reads the screen layout, obtains the shareable
 * content, settles which windows to leave out, runs one captureOne task per display and finally
 * reads the layout again to confirm that frames and pictures belong together. Cancellation travels
 * from the caller's token through a local stop source to each display's task.
 */
#include "Tessarin/Screenshots/Capture/CaptureSnapshotService.h"

#include "Tessarin/Platform/ScreenCapture/ScreenCaptureSource.h"
#include "Tessarin/Screenshots/Capture/CaptureImageComposition.h"
#include "Tessarin/Screenshots/Capture/GlobalScreenSpace.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace tessarin {

namespace {

using CaptureError = CaptureSnapshotService::CaptureError;
using CaptureImageComposition::isUsable;

// One usable display in global space.
struct DisplayGeometry {
    quint32 displayID = 0;
    QRectF frame;
    double backingScale = 1;
    // Covers the scale as well as the frame, so a change of density alone counts as a changed
    // layout in captureDisplays.
    friend bool operator==(const DisplayGeometry&, const DisplayGeometry&) = default;
};

// `geometries` is filled only once `space` is set, so a non-empty list guarantees that `space`
// holds a value.
struct Desktop {
    QList<DisplayGeometry> geometries;
    std::optional<GlobalScreenSpace> space;
    std::optional<quint32> mainDisplayID;
};

// The screen list in global space, measured from the primary screen (the first usable screen
// when none is primary). Screens without an identifier, with an unusable frame or repeating an
// earlier identifier (mirroring) are left out.
Desktop readDesktop(const ScreenCaptureSource& source)
{
    const QList<ScreenCaptureSource::Screen> screens = source.screens();
    Desktop desktop;
    for (const ScreenCaptureSource::Screen& screen : screens) {
        if (screen.primary && isUsable(screen.geometry)) {
            desktop.space.emplace(screen.geometry);
            // Stays empty if the primary screen has no identifier, and also when the fallback
            // below picks the screen; windowCandidates then looks for the display at the origin.
            desktop.mainDisplayID = screen.displayID;
            break;
        }
    }
    if (!desktop.space) {
        for (const ScreenCaptureSource::Screen& screen : screens) {
            if (isUsable(screen.geometry)) {
                desktop.space.emplace(screen.geometry);
                break;
            }
        }
    }
    if (!desktop.space)
        return desktop;
    for (const ScreenCaptureSource::Screen& screen : screens) {
        if (!screen.displayID || !isUsable(screen.geometry))
            continue;
        const bool repeated = std::any_of(desktop.geometries.cbegin(), desktop.geometries.cend(),
                                          [&](const DisplayGeometry& g) { return g.displayID == *screen.displayID; });
        // With a 1440 x 900 primary screen at (0, 0), a 1920 x 1080 screen at (1440, 0) gets the
        // global origin (1440, 900 - 1080) = (1440, -180): its lower edge lies below the main
        // display's.
        if (!repeated)
            desktop.geometries.append({*screen.displayID, desktop.space->fromToolkit(screen.geometry),
                                       screen.devicePixelRatio});
    }
    return desktop;
}

std::optional<CaptureWindowCandidate> candidate(const ScreenCaptureSource::Window& window,
                                                const GlobalScreenSpace& space)
{
    if (!window.windowID || !window.ownerPID || !window.layer)
        return std::nullopt;
    if (*window.layer != ScreenCaptureSource::normalLayer)
        return std::nullopt;
    if (!window.bounds || !isUsable(*window.bounds))
        return std::nullopt;
    // A window that reports no alpha or no on-screen state counts as visible; only an explicit
    // value rules it out. The negated comparison also rejects NaN.
    if (window.alpha && !(*window.alpha > 0))
        return std::nullopt;
    if (window.onScreen && !*window.onScreen)
        return std::nullopt;
    QString title;
    if (window.name && !window.name->isEmpty())
        title = *window.name;
    else if (window.ownerName)
        title = *window.ownerName;
    else
        title = QCoreApplication::translate("CaptureSnapshotService", "窗口");
    return CaptureWindowCandidate{*window.windowID, space.fromToolkit(*window.bounds), *window.ownerPID, title};
}

void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw OperationCancelled();
}

// Stops the per-display captures on every way out of captureDisplays.
struct StopOnExit {
    std::stop_source& source;
    ~StopOnExit() { source.request_stop(); }
};

// One display's picture, as the snapshot of its geometry.
QCoro::Task<CaptureDisplaySnapshot> captureOne(ScreenCaptureSource& source, DisplayGeometry geometry,
                                               ScreenCaptureSource::Display display, QSize pixelSize,
                                               QList<quint32> excluded, std::stop_token stop)
{
    // Gives captureDisplays the chance to create all its tasks before any picture is requested. If
    // a later display fails its checks there, the stop is already set when this resumes and the
    // source is not asked at all.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throwIfStopped(stop);
    QImage image = co_await source.captureDisplay(display, pixelSize, std::move(excluded), stop);
    // Comes before the size check so that a stopped capture that returned an empty image ends as a
    // cancellation, not as imageUnavailable.
    throwIfStopped(stop);
    if (image.width() < 1 || image.height() < 1)
        throw CaptureError(CaptureError::Kind::imageUnavailable);
    co_return CaptureDisplaySnapshot{geometry.displayID, geometry.frame, std::move(image)};
}

} // namespace

// description() reads m_kind, so m_kind must stay declared before m_utf8. Keeping the bytes in the
// object lets what() return a pointer that is valid as long as the exception itself.
CaptureSnapshotService::CaptureError::CaptureError(Kind kind) : m_kind(kind), m_utf8(description().toUtf8()) {}

QString CaptureSnapshotService::CaptureError::description() const
{
    switch (m_kind) {
    case Kind::screenRecordingPermissionRequired:
        return QCoreApplication::translate(
            "CaptureSnapshotService",
            "请在系统设置的“隐私与安全性 › 屏幕录制”中允许 Tessarin，再完全退出并重新打开 Tessarin。若开关已经是打开的，也需要重新打开一次应用才会生效。");
    case Kind::noDisplays:
        return QCoreApplication::translate("CaptureSnapshotService", "没有可用于截图的显示器。");
    case Kind::displayUnavailable:
        return QCoreApplication::translate("CaptureSnapshotService", "无法读取显示器画面，请重新截图。");
    case Kind::displayConfigurationChanged:
        return QCoreApplication::translate("CaptureSnapshotService", "显示器设置已发生变化，请重新截图。");
    case Kind::invalidRegion:
        return QCoreApplication::translate("CaptureSnapshotService", "截图区域不在显示器范围内，或尺寸无效。");
    case Kind::imageTooLarge:
        return QCoreApplication::translate("CaptureSnapshotService", "截图区域过大，请缩小后重试。");
    case Kind::imageUnavailable:
        // Shares the general message after the switch, which also gives the function a result for
        // a value outside the enumeration.
        break;
    case Kind::windowExclusionUnsupported:
        return QCoreApplication::translate("CaptureSnapshotService",
                                           "当前桌面无法在截图中略去本应用的窗口，请把它移出截图区域后重试。");
    }
    return QCoreApplication::translate("CaptureSnapshotService", "未能生成截图，请重试。");
}

QList<CaptureWindowCandidate> CaptureSnapshotService::windowCandidates() const
{
    const Desktop desktop = readDesktop(m_source);
    const DisplayGeometry* main = nullptr;
    for (const DisplayGeometry& geometry : desktop.geometries) {
        if (desktop.mainDisplayID && geometry.displayID == *desktop.mainDisplayID) {
            main = &geometry;
            break;
        }
    }
    if (!main) {
        for (const DisplayGeometry& geometry : desktop.geometries) {
            // In global space topLeft() holds the smallest x and y, which is the lower left corner
            // on screen. The display from which the space was measured therefore has it at (0, 0).
            if (geometry.frame.topLeft() == QPointF(0, 0)) {
                main = &geometry;
                break;
            }
        }
    }
    // `main` serves only as a condition: without a main display in the list no candidates are
    // offered.
    if (!main)
        return {};
    const std::optional<QList<ScreenCaptureSource::Window>> windows = m_source.windows();
    if (!windows)
        return {};
    QList<CaptureWindowCandidate> candidates;
    for (const ScreenCaptureSource::Window& window : *windows) {
        if (auto made = candidate(window, *desktop.space))
            candidates.append(std::move(*made));
    }
    return candidates;
}

QCoro::Task<QList<CaptureDisplaySnapshot>> CaptureSnapshotService::captureDisplays(std::optional<QRectF> region,
                                                                                   QSet<quint32> excludingWindowIDs,
                                                                                   std::stop_token stop) const
{
    // A coroutine must not throw before its first suspension.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throwIfStopped(stop);
    const Desktop before = readDesktop(m_source);
    if (before.geometries.isEmpty())
        throw CaptureError(CaptureError::Kind::noDisplays);
    QList<DisplayGeometry> taking;
    for (const DisplayGeometry& geometry : before.geometries) {
        // Sharing only an edge with the region is not enough; the overlap needs an area.
        if (!region || isUsable(geometry.frame.intersected(*region)))
            taking.append(geometry);
    }
    if (taking.isEmpty())
        throw CaptureError(CaptureError::Kind::invalidRegion);

    ScreenCaptureSource::Content content;
    try {
        content = co_await m_source.content(stop);
    } catch (const OperationCancelled&) {
        throw OperationCancelled();
    } catch (const ScreenCaptureSource::Refused& refused) {
        if (refused.reason() == ScreenCaptureSource::Refused::Reason::unsupported)
            throw CaptureError(CaptureError::Kind::displayUnavailable);
        // Access is requested only if it has not been granted yet. The capture fails either way
        // and is not retried here; the user has to start it again.
        if (!m_source.hasCaptureAccess())
            m_source.requestCaptureAccess();
        throw CaptureError(CaptureError::Kind::screenRecordingPermissionRequired);
    }
    throwIfStopped(stop);

    QList<quint32> excluded;
    // Only identifiers that the source currently lists are passed on, so windows that have closed
    // since the caller collected them neither reach the capture nor trigger the check below.
    for (quint32 windowID : std::as_const(content.windowIDs)) {
        if (excludingWindowIDs.contains(windowID))
            excluded.append(windowID);
    }
    if (!excluded.isEmpty() && !m_source.canExcludeWindows()) {
        // Without a way to leave a window out, a picture may only be taken where none of them is.
        const std::optional<QList<ScreenCaptureSource::Window>> windows = m_source.windows();
        if (!windows)
            throw CaptureError(CaptureError::Kind::windowExclusionUnsupported);
        for (const ScreenCaptureSource::Window& window : *windows) {
            if (!window.windowID || !excluded.contains(*window.windowID) || !window.bounds
                || (window.onScreen && !*window.onScreen))
                continue;
            // `space` holds a value here, because an empty geometry list has already thrown.
            const QRectF frame = before.space->fromToolkit(*window.bounds);
            for (const DisplayGeometry& geometry : std::as_const(taking)) {
                // Only the part being captured counts: a window on the same display but outside
                // the region does not prevent the capture.
                const QRectF captured = region ? geometry.frame.intersected(*region) : geometry.frame;
                if (isUsable(captured.intersected(frame)))
                    throw CaptureError(CaptureError::Kind::windowExclusionUnsupported);
            }
        }
    }

    std::stop_source perDisplay;
    // Declared after `perDisplay`, so it is destroyed first and its reference is still valid when
    // it requests the stop. After a successful run the request finds the tasks finished.
    const StopOnExit stopOnExit{perDisplay};
    std::vector<QCoro::Task<CaptureDisplaySnapshot>> tasks;
    tasks.reserve(taking.size());
    for (const DisplayGeometry& geometry : std::as_const(taking)) {
        const auto display = std::find_if(content.displays.cbegin(), content.displays.cend(),
                                          [&](const auto& d) { return d.displayID == geometry.displayID; });
        if (display == content.displays.cend())
            throw CaptureError(CaptureError::Kind::displayUnavailable);
        // The content list and the screen list are read at different moments, so their sizes are
        // compared. Differences under half a point pass as rounding: 1440 against 1440.4 is
        // accepted, 1440 against 1920 is not.
        if (std::abs(display->contentSize.width() - geometry.frame.width()) >= 0.5
            || std::abs(display->contentSize.height() - geometry.frame.height()) >= 0.5)
            throw CaptureError(CaptureError::Kind::displayConfigurationChanged);
        // A display of 1440 x 900 points at scale 2 is requested as 2880 x 1800 pixels. Exceeding
        // the limits throws imageTooLarge and stops the tasks already created.
        const QSize size = CaptureImageComposition::pixelSize(display->contentSize.width(),
                                                              display->contentSize.height(), display->pointPixelScale);
        tasks.push_back(captureOne(m_source, geometry, *display, size, excluded, perDisplay.get_token()));
    }

    // If `stop` was requested before this line, the callback runs at once during construction, so
    // no cancellation is lost between creating the tasks and awaiting them.
    const std::stop_callback forwardStop(stop, [&perDisplay] { perDisplay.request_stop(); });
    QList<CaptureDisplaySnapshot> snapshots;
    // The tasks overlap, but awaiting them in turn keeps the snapshots in screen list order. The
    // first failure leaves the function, and StopOnExit then stops the others.
    for (QCoro::Task<CaptureDisplaySnapshot>& task : tasks) {
        CaptureDisplaySnapshot snapshot = co_await std::move(task);
        throwIfStopped(stop);
        snapshots.append(std::move(snapshot));
    }

    // Each snapshot carries the frame read before the capture. If screens were moved, added,
    // rescaled or reordered meanwhile, those frames may no longer fit the pictures, so the whole
    // result is discarded.
    const Desktop after = readDesktop(m_source);
    if (after.geometries != before.geometries)
        throw CaptureError(CaptureError::Kind::displayConfigurationChanged);
    co_return snapshots;
}

QCoro::Task<QImage> CaptureSnapshotService::captureRegion(QRectF region, QSet<quint32> excludingWindowIDs,
                                                          std::stop_token stop) const
{
    // Needed for the same reason as in captureDisplays: the region check below may throw.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!isUsable(region))
        throw CaptureError(CaptureError::Kind::invalidRegion);
    const QList<CaptureDisplaySnapshot> snapshots =
        co_await captureDisplays(region, std::move(excludingWindowIDs), std::move(stop));
    co_return CaptureImageComposition::composeRegionImage(region, snapshots);
}

} // namespace tessarin
