/*
 * Drives the scanner with a fake camera and a clock set by hand, so that frames, camera news and
 * time come in an exact order. A test emits the camera's signals itself; the scanner decodes an
 * accepted frame in the background, and the test waits for the outcome before it checks the
 * callback and the status. The view tests put the same fake behind the widget, and the last one
 * asks the real camera source on a machine that has no camera.
 */
#include "Tessarin/Account/QRCodeView.h"
#include "Tessarin/Account/QRScanner.h"
#include "Tessarin/Account/QRScannerView.h"
#include "Tessarin/Platform/Camera/QtCameraFrameSource.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QSignalSpy>

namespace tessarin::test {
namespace {

class FakeCamera final : public CameraFrameSource {
public:
    int starts = 0;
    int stops = 0;
    void start() override { ++starts; }
    void stop() override { ++stops; }
};

// Draws a code in the middle of a white camera frame. The 40 pixel margin stands in for the quiet
// zone a reader needs: a 21-module code at 200 gets 10 pixels per module, so 40 pixels are four
// modules. The text must be encodable, since the result of render is dereferenced unchecked.
QImage codeFor(const QString& text)
{
    QImage code = *QRCodeView::render(text, 200, QStringLiteral("M"));
    QImage frame(code.width() + 80, code.height() + 80, QImage::Format_RGB32);
    frame.fill(Qt::white);
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            frame.setPixel(x + 40, y + 40, code.pixel(x, y));
    return frame;
}

QImage blank()
{
    QImage frame(200, 200, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    return frame;
}

struct ScannerFixture {
    double now = 100;
    FakeCamera* camera = new FakeCamera;
    // The scanner owns the camera, and the raw pointer stays behind for emitting signals and
    // reading counts. Both camera and now must be declared above the scanner, because its
    // initializer uses the one and its clock reads the other.
    QRScanner scanner{std::unique_ptr<CameraFrameSource>(camera), [this] { return now; }};
    QStringList scans;
    ScannerFixture()
    {
        scanner.setOnScan([this](QString text) { scans << text; });
    }
    void frameAt(double time, const QImage& frame)
    {
        now = time;
        Q_EMIT camera->frameArrived(frame);
    }
    // Waits until no decode is running; a frame that held no code ends this way too.
    bool settled() { return waitUntil([&] { return !scanner.isDecoding(); }); }
};

TEST(QRScannerTest, StatusTextsFollowTheCamera)
{
    ScannerFixture f;
    EXPECT_EQ(f.scanner.status().message, QStringLiteral("正在检查摄像头…"));
    f.scanner.start();
    f.scanner.start();
    // The second start must not reach the camera again.
    EXPECT_EQ(f.camera->starts, 1);
    EXPECT_EQ(f.scanner.status().message, QStringLiteral("正在启动摄像头…"));
    Q_EMIT f.camera->started();
    EXPECT_FALSE(f.scanner.status().visible);
    Q_EMIT f.camera->failed(QStringLiteral("摄像头中断或被占用，请在下方手动粘贴链接。"));
    EXPECT_TRUE(f.scanner.status().visible);
    EXPECT_EQ(f.scanner.status().message, QStringLiteral("摄像头中断或被占用，请在下方手动粘贴链接。"));
}

TEST(QRScannerTest, TwoCodesGiveOneScanAndTheCameraStops)
{
    ScannerFixture f;
    f.scanner.start();
    Q_EMIT f.camera->started();
    f.frameAt(100, codeFor(QStringLiteral("first link")));
    f.frameAt(100.1, codeFor(QStringLiteral("second link"))); // while the first decodes
    ASSERT_TRUE(waitUntil([&] { return f.scanner.hasScanned(); }));
    // By 101 the quarter second has passed and no decode is running for the first code, so what
    // keeps this frame out is that a code was already taken.
    f.frameAt(101, codeFor(QStringLiteral("third link")));
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.scans, QStringList{QStringLiteral("first link")});
    EXPECT_EQ(f.camera->stops, 1);
    EXPECT_EQ(f.scanner.status().message, QStringLiteral("已识别二维码"));
    // Late camera news changes nothing once a code was taken.
    Q_EMIT f.camera->failed(QStringLiteral("x"));
    EXPECT_EQ(f.scanner.status().message, QStringLiteral("已识别二维码"));
}

TEST(QRScannerTest, FramesAreDecodedAtMostEveryQuarterSecond)
{
    ScannerFixture f;
    f.scanner.start();
    f.frameAt(100, blank());
    // The decode has to be over here, or the next frame could be refused for being busy instead of
    // for coming too soon.
    ASSERT_TRUE(f.settled());
    f.frameAt(100.2, codeFor(QStringLiteral("link")));
    EXPECT_FALSE(f.scanner.isDecoding());
    // Exactly 0.25 after the decoded frame is late enough. The refused frame at 100.2 must not
    // restart the interval, or this one would come just 0.05 after it and be dropped.
    f.frameAt(100.25, codeFor(QStringLiteral("link")));
    ASSERT_TRUE(waitUntil([&] { return f.scanner.hasScanned(); }));
    EXPECT_EQ(f.scans, QStringList{QStringLiteral("link")});
}

TEST(QRScannerTest, ResultAfterStopIsIgnored)
{
    ScannerFixture f;
    f.scanner.start();
    f.frameAt(100, codeFor(QStringLiteral("link")));
    // Makes sure the decode is still under way, so that stop really comes before its result.
    ASSERT_TRUE(f.scanner.isDecoding());
    f.scanner.stop();
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.scans.isEmpty());
    EXPECT_FALSE(f.scanner.hasScanned());
}

TEST(QRScannerViewTest, PanelShowsStatusAndHidesForThePicture)
{
    auto* camera = new FakeCamera;
    QStringList scans;
    // The clock stands still, which is enough for the single frame sent here.
    QRScannerView view(new QRScanner(std::unique_ptr<CameraFrameSource>(camera), [] { return 1.0; }),
                       [&](QString text) { scans << text; });
    view.resize(320, 240);
    view.show();
    EXPECT_EQ(camera->starts, 1);
    EXPECT_EQ(view.statusLabel()->text(), QStringLiteral("正在启动摄像头…"));
    EXPECT_TRUE(view.statusPanel()->isVisible());
    Q_EMIT camera->started();
    EXPECT_FALSE(view.statusPanel()->isVisible());
    Q_EMIT camera->frameArrived(codeFor(QStringLiteral("link")));
    ASSERT_TRUE(waitUntil([&] { return !scans.isEmpty(); }));
    EXPECT_EQ(view.statusLabel()->text(), QStringLiteral("已识别二维码"));
    EXPECT_TRUE(view.statusPanel()->isVisible());
}

TEST(QRScannerViewTest, NoCameraSaysSo)
{
    if (!QMediaDevices::defaultVideoInput().isNull())
        GTEST_SKIP() << "this machine has a camera";
    QtCameraFrameSource camera;
    QSignalSpy failed(&camera, &CameraFrameSource::failed);
    camera.start();
    // No event loop runs between start and this check, so the failure has to be emitted within
    // start itself.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.front().front().toString(), QStringLiteral("未找到摄像头，请在下方手动粘贴链接。"));
}

} // namespace
} // namespace tessarin::test
