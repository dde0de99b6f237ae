/*
 * Drives the X11 capture source through the snapshot service, once without an X11 session and once
 * with a real window on the desktop. The two tests exclude each other by their skip conditions.
 * The second shows a window of a known colour and place, finds it among the candidates, captures
 * its inside and then asks for a capture that leaves it out.
 */
#include "tests/support/RunTask.h"

#include "Tessarin/Platform/ScreenCapture/X11ScreenCaptureSource.h"
#include "Tessarin/Screenshots/Capture/CaptureSnapshotService.h"
#include "Tessarin/Screenshots/Capture/GlobalScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tessarin;
using namespace tessarin::test;

namespace {

TEST(X11ScreenCaptureSource, WithoutAnX11SessionNothingIsListedOrCaptured)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "runs without an X11 session";
    X11ScreenCaptureSource source;
    const CaptureSnapshotService service(source);
    EXPECT_FALSE(X11ScreenCaptureSource::isAvailable());
    EXPECT_TRUE(service.windowCandidates().isEmpty());
    try {
        // Reaching the next line means that no error was thrown, which is itself a failure; the
        // same pattern is used for the exclusion below.
        runTask(service.captureDisplays(std::nullopt, {}));
        ADD_FAILURE() << "captured without a desktop";
    } catch (const CaptureSnapshotService::CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureSnapshotService::CaptureError::Kind::displayUnavailable);
        EXPECT_EQ(error.description(), QStringLiteral("无法读取显示器画面，请重新截图。"));
    }
}

// Runs by hand: QT_QPA_PLATFORM=xcb DISPLAY=... screenshot_tests --gtest_filter='X11*'
TEST(X11ScreenCaptureSource, AnX11WindowIsOfferedAndCapturedWhereItIs)
{
    if (!X11ScreenCaptureSource::isAvailable())
        GTEST_SKIP() << "needs an X11 session";
    QWidget window;
    window.setWindowTitle(QStringLiteral("截图测试窗口"));
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0, 160, 80));
    window.setPalette(palette);
    window.setGeometry(120, 90, 300, 200);
    window.show();
    // The window has to be on screen before the candidates are listed and the desktop is grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    X11ScreenCaptureSource source;
    const CaptureSnapshotService service(source);
    const GlobalScreenSpace space(QGuiApplication::primaryScreen()->geometry());
    // The widget geometry is in Qt coordinates and leaves out the window frame, so it is converted
    // first and then expected to lie inside the candidate's frame.
    const QRectF inside = space.fromToolkit(QRectF(window.geometry()));
    std::optional<CaptureWindowCandidate> found;
    for (const CaptureWindowCandidate& candidate : service.windowCandidates()) {
        // winId is wider than the 32 bit ID of the candidate, so it is narrowed for the
        // comparison.
        if (candidate.windowID == quint32(window.winId()))
            found = candidate;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, QStringLiteral("截图测试窗口"));
    EXPECT_EQ(found->ownerPID, qint32(QCoreApplication::applicationPid()));
    // One pixel less on each side allows for rounding in the conversion.
    EXPECT_TRUE(found->frame.contains(inside.adjusted(1, 1, -1, -1))) << "frame and client area differ";

    // Taking 20 off each side turns 300x200 into 260x160 and keeps the edges out of the picture.
    // At a scale of 1.25 that is 325x200 device pixels.
    const QImage picture = runTask(service.captureRegion(inside.adjusted(20, 20, -20, -20), {}));
    ASSERT_FALSE(picture.isNull());
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // Partly covered pixels are included at fractional scales.
    EXPECT_NEAR(picture.width(), 260 * ratio, 1);
    EXPECT_NEAR(picture.height(), 160 * ratio, 1);
    // The centre pixel shows that the capture came from the right place, as only this window is
    // known to have that colour.
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, picture.height() / 2)), QColor(0, 160, 80));

    // Its own window cannot be left out of an X11 grab.
    try {
        runTask(service.captureRegion(inside, {quint32(window.winId())}));
        ADD_FAILURE() << "left a window out that is in the picture";
    } catch (const CaptureSnapshotService::CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureSnapshotService::CaptureError::Kind::windowExclusionUnsupported);
    }
}

} // namespace
