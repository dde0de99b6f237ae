/*
 * Runs the snapshot service against a scripted source whose screens, windows, pictures and
 * refusals are set before each call, and whose counters show what the service asked for. The
 * source describes the desktop with y downwards; the service reports frames with y upwards from
 * the main display's bottom edge, so most expected positions are flipped. A capture reads the
 * desktop, checks it, takes the pictures of the displays concurrently and, for a region, composes
 * them. Failures arrive as a CaptureError with a kind, while a cancelled capture throws
 * OperationCancelled.
 */
#include "tests/screenshots/FakeScreenCaptureSource.h"
#include "tests/support/RunTask.h"

#include "Tessarin/Screenshots/Capture/CaptureSnapshotService.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace tessarin;
using namespace tessarin::test;

namespace {

using CaptureFailure = CaptureSnapshotService::CaptureError::Kind;
using DesktopScreen = ScreenCaptureSource::Screen;
using DesktopWindow = ScreenCaptureSource::Window;

// What a capture ended with: its error kind, or none when it succeeded.
template <typename T>
std::optional<CaptureFailure> failureOf(QCoro::Task<T> task)
{
    // Runs the task to its end. Only CaptureError is turned into a value; a cancellation or any
    // other exception passes through to the test.
    try {
        runTask(std::move(task));
    } catch (const CaptureSnapshotService::CaptureError& error) {
        return error.kind();
    }
    return std::nullopt;
}

DesktopWindow normalWindow(quint32 id, QRectF bounds, QString name)
{
    // Alpha, visibility and owner name are left unset. A window without them is still offered, so
    // a case only has to change the one property it is about. The owner's process number is 1000
    // plus the window's, so window 7 belongs to 1007.
    DesktopWindow window;
    window.windowID = id;
    window.ownerPID = qint32(1000 + id);
    window.layer = ScreenCaptureSource::normalLayer;
    window.bounds = bounds;
    window.name = std::move(name);
    return window;
}

QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class CaptureSnapshotServiceTest : public ::testing::Test {
protected:
    // The source is declared first because the service is built on it. Tests change the source
    // after that, and the service has to read the desktop anew for each call.
    FakeScreenCaptureSource source;
    CaptureSnapshotService service{source};
};

TEST_F(CaptureSnapshotServiceTest, WindowCandidatesKeepTheListOrderAndOfferOnlyNormalVisibleWindows)
{
    source.screenList = {DesktopScreen{1, QRectF(0, 0, 1920, 1080), 1, true}};
    auto with = [](DesktopWindow window, auto change) {
        change(window);
        return window;
    };
    const QRectF bounds(50, 100, 400, 200);
    struct Case {
        const char* what;
        DesktopWindow window;
        std::optional<QString> title; // none: not offered
    };
    // An empty title differs from no title: {} means the window must not be offered, QString()
    // that it is offered with an empty name. An empty window name falls back to the owner's name,
    // even if that is empty too; the generic word is used only when there is no owner name at all.
    const QList<Case> cases = {
        {"normal window", normalWindow(1, bounds, "文档"), QStringLiteral("文档")},
        {"floating layer", with(normalWindow(2, bounds, "a"), [](DesktopWindow& w) { w.layer = 3; }), {}},
        {"dock layer", with(normalWindow(3, bounds, "a"), [](DesktopWindow& w) { w.layer = 20; }), {}},
        {"fully transparent", with(normalWindow(4, bounds, "a"), [](DesktopWindow& w) { w.alpha = 0.0; }), {}},
        {"half transparent", with(normalWindow(5, bounds, "半透明"), [](DesktopWindow& w) { w.alpha = 0.5; }),
         QStringLiteral("半透明")},
        {"not on screen", with(normalWindow(6, bounds, "a"), [](DesktopWindow& w) { w.onScreen = false; }), {}},
        {"on screen", with(normalWindow(7, bounds, "在屏幕上"), [](DesktopWindow& w) { w.onScreen = true; }),
         QStringLiteral("在屏幕上")},
        {"no owner", with(normalWindow(8, bounds, "a"), [](DesktopWindow& w) { w.ownerPID.reset(); }), {}},
        {"no number", with(normalWindow(9, bounds, "a"), [](DesktopWindow& w) { w.windowID.reset(); }), {}},
        {"no layer", with(normalWindow(10, bounds, "a"), [](DesktopWindow& w) { w.layer.reset(); }), {}},
        {"no bounds", with(normalWindow(11, bounds, "a"), [](DesktopWindow& w) { w.bounds.reset(); }), {}},
        {"zero width", normalWindow(12, QRectF(50, 100, 0, 200), "a"), {}},
        {"not finite", normalWindow(13, QRectF(NAN, 100, 10, 10), "a"), {}},
        {"one pixel", normalWindow(14, QRectF(5, 5, 1, 1), "小"), QStringLiteral("小")},
        {"off every screen", normalWindow(15, QRectF(5000, 5000, 10, 10), "屏外"), QStringLiteral("屏外")},
        {"empty name takes the owner's",
         with(normalWindow(16, bounds, ""), [](DesktopWindow& w) { w.ownerName = QStringLiteral("XTerm"); }),
         QStringLiteral("XTerm")},
        {"no name, empty owner name",
         with(normalWindow(17, bounds, ""), [](DesktopWindow& w) { w.name.reset(), w.ownerName = QString(); }),
         QString()},
        {"no name and no owner name", with(normalWindow(18, bounds, ""), [](DesktopWindow& w) { w.name.reset(); }),
         QStringLiteral("窗口")},
    };
    QList<DesktopWindow> all;
    QList<quint32> offered;
    // Each window is listed alone first, so a failure names its case, and the offered numbers are
    // collected in list order. The whole list is then read at once and must give the same numbers
    // in the same order.
    for (const Case& c : cases) {
        all.append(c.window);
        source.windowList = QList<DesktopWindow>{c.window};
        const QList<CaptureWindowCandidate> alone = service.windowCandidates();
        // The ASSERT protects alone[0] below, which exists only when the window was offered.
        ASSERT_EQ(alone.size(), c.title ? 1 : 0) << c.what;
        if (c.title) {
            EXPECT_EQ(alone[0].title, *c.title) << c.what;
            EXPECT_EQ(alone[0].ownerPID, *c.window.ownerPID) << c.what;
            offered.append(*c.window.windowID);
        }
    }
    source.windowList = all;
    QList<quint32> listed;
    for (const CaptureWindowCandidate& candidate : service.windowCandidates())
        listed.append(candidate.windowID);
    EXPECT_EQ(listed, offered);
}

TEST_F(CaptureSnapshotServiceTest, WindowFramesAreMeasuredUpFromTheMainDisplaysBottomEdge)
{
    // The main display is to the right of and lower than the other one.
    source.screenList = {DesktopScreen{2, QRectF(0, 0, 1920, 1200), 1, false},
                         DesktopScreen{1, QRectF(1920, 120, 1920, 1080), 2, true}};
    source.windowList = QList<DesktopWindow>{normalWindow(7, QRectF(1970, 220, 400, 200), "主屏"),
                                      normalWindow(8, QRectF(10, 0, 100, 50), "副屏")};
    const QList<CaptureWindowCandidate> candidates = service.windowCandidates();
    ASSERT_EQ(candidates.size(), 2);
    // 100 points below the main display's top, 200 high: 1080 - 300.
    EXPECT_EQ(candidates[0], (CaptureWindowCandidate{7, QRectF(50, 780, 400, 200), 1007, QStringLiteral("主屏")}));
    // The other display's top edge is 120 points above the main display's.
    EXPECT_EQ(candidates[1].frame, QRectF(-1910, 1150, 100, 50));
}

TEST_F(CaptureSnapshotServiceTest, WithoutAMainDisplayNoWindowIsOfferedButDisplaysAreStillCaptured)
{
    // The primary screen has no identifier, and the other one does not start at the origin.
    source.screenList = {DesktopScreen{std::nullopt, QRectF(0, 0, 100, 100), 1, true},
                         DesktopScreen{2, QRectF(100, 0, 100, 100), 1, false}};
    source.windowList = QList<DesktopWindow>{normalWindow(7, QRectF(120, 10, 40, 40), "a")};
    EXPECT_TRUE(service.windowCandidates().isEmpty());
    const QList<CaptureDisplaySnapshot> snapshots = runTask(service.captureDisplays(std::nullopt, {}));
    // The screen without an identifier cannot be captured and is passed over; the other one does
    // not depend on a main display being known.
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots[0].displayID, 2u);
    EXPECT_EQ(snapshots[0].frame, QRectF(100, 0, 100, 100));

    source.screenList = {DesktopScreen{1, QRectF(0, 0, 100, 100), 1, true}};
    // Here the main display exists, but the window list itself is missing, which is not the same
    // as an empty one. Both lead to no candidates rather than an error.
    source.windowList.reset();
    EXPECT_TRUE(service.windowCandidates().isEmpty()) << "an unreadable window list";
}

TEST_F(CaptureSnapshotServiceTest, EveryDisplayIsFrozenOnceInScreenListOrder)
{
    source.screenList = {DesktopScreen{2, QRectF(-1280, 0, 1280, 800), 1, false},
                         DesktopScreen{1, QRectF(0, 0, 1440, 900), 2, true},
                         DesktopScreen{1, QRectF(0, 0, 1440, 900), 2, false}, // mirrored
                         DesktopScreen{3, QRectF(1440, 0, 0, 900), 1, false}}; // no area
    source.pictures[2] = solid({1280, 800}, Qt::red);
    const QList<CaptureDisplaySnapshot> snapshots = runTask(service.captureDisplays(std::nullopt, {}));
    ASSERT_EQ(snapshots.size(), 2);
    EXPECT_EQ(snapshots[0].displayID, 2u);
    // The left display ends at y = 800 and the main one at 900, so its frame starts 100 points
    // above the origin.
    EXPECT_EQ(snapshots[0].frame, QRectF(-1280, 100, 1280, 800));
    EXPECT_EQ(snapshots[0].image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(snapshots[1].displayID, 1u);
    EXPECT_EQ(snapshots[1].frame, QRectF(0, 0, 1440, 900));
    EXPECT_EQ(snapshots[1].image.size(), QSize(2880, 1800));
    // Pictures are requested in pixels, points times scale: 1440 x 900 at scale 2 is 2880 x 1800.
    // Two requests also prove that neither the repeated identifier nor the display without area
    // was captured.
    EXPECT_EQ(source.sizesAsked, (QList<QSize>{{1280, 800}, {2880, 1800}}));
}

TEST_F(CaptureSnapshotServiceTest, OnlyWindowsTheDesktopKnowsArePassedOnToBeLeftOut)
{
    source.screenList = {DesktopScreen{1, QRectF(0, 0, 100, 100), 1, true}};
    source.windowList = QList<DesktopWindow>{normalWindow(5, QRectF(0, 0, 10, 10), "a"),
                                      normalWindow(6, QRectF(0, 0, 10, 10), "b")};
    runTask(service.captureDisplays(std::nullopt, {6, 99}));
    // One inner list for each display captured. Window 99 is not on the desktop, so its number is
    // dropped instead of being handed to the source.
    EXPECT_EQ(source.excludedPerCapture, (QList<QList<quint32>>{{6}}));
}

TEST_F(CaptureSnapshotServiceTest, WindowsThatCannotBeLeftOutMustBeOutsideTheRegion)
{
    // The source now reports that it cannot leave windows out of a picture, so the service may go
    // on only if the windows to be hidden would not be seen anyway.
    source.excludes = false;
    source.screenList = {DesktopScreen{1, QRectF(0, 0, 400, 300), 1, true}};
    // A panel beside the region (toolkit y 0-50) and an outline around its edge.
    DesktopWindow panel = normalWindow(5, QRectF(300, 0, 100, 50), "panel");
    DesktopWindow outline = normalWindow(6, QRectF(0, 100, 200, 100), "outline");
    source.windowList = QList<DesktopWindow>{panel, outline};
    const QRectF region(10, 110, 180, 80); // global: inside the outline, below the panel

    EXPECT_EQ(failureOf(service.captureRegion(region, {5})), std::nullopt);
    // The bounds decide, not what is painted: the outline's rectangle, x from 0 to 200 and toolkit
    // y from 100 to 200, covers the region, whose toolkit y runs from 110 to 190.
    EXPECT_EQ(failureOf(service.captureRegion(region, {5, 6})), CaptureFailure::windowExclusionUnsupported);
    // Hidden, it is in no picture.
    outline.onScreen = false;
    source.windowList = QList<DesktopWindow>{panel, outline};
    EXPECT_EQ(failureOf(service.captureRegion(region, {5, 6})), std::nullopt);
    // Whole displays show every window.
    EXPECT_EQ(failureOf(service.captureDisplays(std::nullopt, {5})), CaptureFailure::windowExclusionUnsupported);
}

TEST_F(CaptureSnapshotServiceTest, FailuresAndTheirTexts)
{
    // The lambda changes a healthy desktop of one 200 x 100 display in a single respect. No
    // failure means that the capture must succeed, and an empty text that the wording is not
    // compared for that case.
    struct Case {
        const char* what;
        std::function<void(FakeScreenCaptureSource&)> arrange;
        QRectF region;
        std::optional<CaptureFailure> failure;
        const char* text;
    };
    const QRectF anywhere(10, 10, 20, 20);
    // Sizes may differ by less than half a point: 99.5 against 100 is refused, 200.4 against 200
    // and 99.6 against 100 are accepted. A region that begins at x = 200, just where the display
    // ends, shares no area with it. In the last case 16384.5 points at scale 2 make 32769 pixels,
    // so the display's size is what counts, although the region is small.
    const QList<Case> cases = {
        {"no screens", [](auto& s) { s.screenList.clear(); }, anywhere, CaptureFailure::noDisplays, "没有可用于截图的显示器。"},
        {"only a screen without area", [](auto& s) { s.screenList = {DesktopScreen{1, QRectF(0, 0, 0, 100), 1, true}}; },
         anywhere, CaptureFailure::noDisplays, "没有可用于截图的显示器。"},
        {"region beside every display", [](auto&) {}, QRectF(500, 0, 10, 10), CaptureFailure::invalidRegion,
         "截图区域不在显示器范围内，或尺寸无效。"},
        {"region that only touches a display", [](auto&) {}, QRectF(200, 0, 10, 10), CaptureFailure::invalidRegion, ""},
        {"region without width", [](auto&) {}, QRectF(10, 10, 0, 10), CaptureFailure::invalidRegion, ""},
        {"region not finite", [](auto&) {}, QRectF(10, INFINITY, 10, 10), CaptureFailure::invalidRegion, ""},
        {"display gone from the capturable list",
         [](auto& s) { s.contentOverride = ScreenCaptureSource::Content{}; }, anywhere, CaptureFailure::displayUnavailable,
         "无法读取显示器画面，请重新截图。"},
        {"desktop that cannot be captured",
         [](auto& s) { s.refusal = ScreenCaptureSource::Refused::Reason::unsupported; }, anywhere,
         CaptureFailure::displayUnavailable, ""},
        {"capturable size half a point off",
         [](auto& s) { s.contentOverride = ScreenCaptureSource::Content{{{1, QSizeF(200, 99.5), 1}}, {}}; },
         anywhere, CaptureFailure::displayConfigurationChanged, "显示器设置已发生变化，请重新截图。"},
        {"capturable size a little off",
         [](auto& s) { s.contentOverride = ScreenCaptureSource::Content{{{1, QSizeF(200.4, 99.6), 1}}, {}}; },
         anywhere, std::nullopt, ""},
        {"display unplugged while capturing",
         [](auto& s) { s.screensDuringCapture = QList<DesktopScreen>{}; }, anywhere, CaptureFailure::displayConfigurationChanged, ""},
        {"scale changed while capturing",
         [](auto& s) { s.screensDuringCapture = QList<DesktopScreen>{DesktopScreen{1, QRectF(0, 0, 200, 100), 2, true}}; },
         anywhere, CaptureFailure::displayConfigurationChanged, ""},
        {"empty picture", [](auto& s) { s.pictures[1] = QImage(); }, anywhere, CaptureFailure::imageUnavailable,
         "未能生成截图，请重试。"},
        {"display wider than 32768 pixels",
         [](auto& s) { s.screenList = {DesktopScreen{1, QRectF(0, 0, 16384.5, 100), 2, true}}; }, anywhere,
         CaptureFailure::imageTooLarge, "截图区域过大，请缩小后重试。"},
    };
    for (const Case& c : cases) {
        // A new source for each case, so that an override or refusal from one cannot leak into the
        // next.
        FakeScreenCaptureSource fresh;
        fresh.screenList = {DesktopScreen{1, QRectF(0, 0, 200, 100), 1, true}};
        c.arrange(fresh);
        const CaptureSnapshotService onFresh(fresh);
        EXPECT_EQ(failureOf(onFresh.captureRegion(c.region, {})), c.failure) << c.what;
        if (c.failure && *c.text) {
            // The text depends on the kind alone, so an error built here from the expected kind
            // has the same description as the one caught above.
            EXPECT_EQ(CaptureSnapshotService::CaptureError(*c.failure).description(), QString::fromUtf8(c.text))
                << c.what;
        }
    }
    EXPECT_EQ(QString::fromUtf8(CaptureSnapshotService::CaptureError(CaptureFailure::displayUnavailable).what()),
              QStringLiteral("无法读取显示器画面，请重新截图。"));
}

TEST_F(CaptureSnapshotServiceTest, ARefusedCaptureAsksForAccessOnlyWhenItIsMissing)
{
    source.screenList = {DesktopScreen{1, QRectF(0, 0, 200, 100), 1, true}};
    // The refusal stays in place throughout; only the answer to whether access was granted
    // changes, and with it whether the user is prompted.
    source.refusal = ScreenCaptureSource::Refused::Reason::permission;
    const QString text = QStringLiteral("请在系统设置的“隐私与安全性 › 屏幕录制”中允许 Tessarin，再完全退出并重新打开 "
                                        "Tessarin。若开关已经是打开的，也需要重新打开一次应用才会生效。");
    EXPECT_EQ(CaptureSnapshotService::CaptureError(CaptureFailure::screenRecordingPermissionRequired).description(), text);

    source.access = false;
    EXPECT_EQ(failureOf(service.captureDisplays(std::nullopt, {})), CaptureFailure::screenRecordingPermissionRequired);
    EXPECT_EQ(source.accessRequests, 1);
    // Allowed but not yet in force (the application was not reopened): still refused, no prompt.
    source.access = true;
    EXPECT_EQ(failureOf(service.captureDisplays(std::nullopt, {})), CaptureFailure::screenRecordingPermissionRequired);
    EXPECT_EQ(source.accessRequests, 1);
    // The refusal comes before any picture is taken, in both attempts.
    EXPECT_EQ(source.capturesStarted, 0);
}

TEST_F(CaptureSnapshotServiceTest, CancellingStopsEveryDisplayCaptureAndIsNoCaptureError)
{
    source.screenList = {DesktopScreen{1, QRectF(0, 0, 200, 100), 1, true}, DesktopScreen{2, QRectF(200, 0, 200, 100), 1, false}};
    // Captures of held displays do not finish by themselves, so only the stop request can end this
    // task.
    source.heldDisplays = {1, 2};
    std::stop_source stop;
    // Both displays are being captured at once when the caller gives up.
    source.onHeld = [&] {
        // Waiting for the second one proves that the displays are captured side by side. Captured
        // one after the other, the count would never reach two and no stop would be requested.
        if (source.capturesRunning == 2)
            stop.request_stop();
    };
    QCoro::Task<QList<CaptureDisplaySnapshot>> capture = service.captureDisplays(std::nullopt, {}, stop.get_token());
    EXPECT_THROW(runTask(std::move(capture)), OperationCancelled);
    // Gives captures that are still unwinding the chance to finish before the running count is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(source.capturesStarted, 2);
    EXPECT_EQ(source.capturesRunning, 0);

    // Cancelled before it begins: nothing is read.
    std::stop_source early;
    early.request_stop();
    EXPECT_THROW(runTask(service.captureRegion(QRectF(0, 0, 10, 10), {}, early.get_token())), OperationCancelled);
    // The single read belongs to the first capture; the one stopped early must not have added
    // another.
    EXPECT_EQ(source.contentReads, 1);
}

TEST_F(CaptureSnapshotServiceTest, AFailingDisplayStopsTheOthers)
{
    source.screenList = {DesktopScreen{1, QRectF(0, 0, 200, 100), 1, true}, DesktopScreen{2, QRectF(200, 0, 200, 100), 1, false}};
    // Display 1 fails with an empty picture while display 2 is held without end. The error can
    // only arrive if the service stops the second capture instead of waiting for it.
    source.pictures[1] = QImage();
    source.heldDisplays = {2};
    EXPECT_EQ(failureOf(service.captureDisplays(std::nullopt, {})), CaptureFailure::imageUnavailable);
    QCoreApplication::processEvents();
    EXPECT_EQ(source.capturesRunning, 0);
}

TEST_F(CaptureSnapshotServiceTest, ARegionAcrossDisplaysOfDifferentDensityIsComposedAtTheDensestOne)
{
    // Toolkit space: A (scale 1) at 0-100, a 10-point gap, B (scale 2) at 110-160, 20-70.
    source.screenList = {DesktopScreen{1, QRectF(0, 0, 100, 100), 1, true}, DesktopScreen{2, QRectF(110, 20, 50, 50), 2, false}};
    source.pictures[1] = solid({100, 100}, Qt::red);
    QImage pattern(100, 100, QImage::Format_RGB32);
    // Each pixel's colour holds its own column and row, so a shift, flip or wrong scale changes
    // the values that are compared.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            pattern.setPixel(x, y, qRgb(x, y, 200));
    source.pictures[2] = pattern;

    // Toolkit (80, 10)-(140, 60); the main display's bottom is at 100.
    const QImage image = runTask(service.captureRegion(QRectF(80, 40, 60, 50), {}));
    ASSERT_EQ(image.size(), QSize(120, 100));
    int wrong = 0;
    for (int py = 0; py < image.height(); ++py) {
        for (int px = 0; px < image.width(); ++px) {
            // Back from an output pixel to toolkit points, two pixels to a point. Pixel (60, 20)
            // is at (110, 20), the top left corner of B, and must show pattern pixel (0, 0). No
            // upper limits are needed for B, since the region ends at (140, 60), inside it.
            const double x = 80 + px / 2.0;
            const double y = 10 + py / 2.0;
            QRgb expected = 0; // transparent where no display is
            if (x < 100)
                expected = qRgb(255, 0, 0);
            else if (x >= 110 && y >= 20)
                expected = pattern.pixel(int((x - 110) * 2), int((y - 20) * 2));
            // Every wrong pixel is counted, but only the first five are printed, as a misplaced
            // picture could otherwise report thousands.
            if (image.pixel(px, py) != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel " << px << "," << py << " is " << std::hex << image.pixel(px, py)
                              << " instead of " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);

    // On one display only: that display's own pixels, partly covered ones included.
    const QImage crop = runTask(service.captureRegion(QRectF(110.25, 39.75, 10, 10), {}));
    ASSERT_EQ(crop.size(), QSize(21, 21));
    EXPECT_EQ(crop.pixel(0, 0), pattern.pixel(0, 60));
    EXPECT_EQ(crop.pixel(20, 20), pattern.pixel(20, 80));
}

} // namespace
