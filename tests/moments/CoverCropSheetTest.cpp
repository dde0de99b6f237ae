/*
 * Tests cropping a cover picture at three levels: the geometry as plain arithmetic, reading and
 * rendering the image, and the sheet that joins them. The sheet loads its picture in the
 * background, turns pans and zooms into a clamped offset and scale, and on confirm renders the
 * crop on the thread pool before handing over JPEG bytes. The fixture therefore waits for loading
 * to end and then sets the frame size, without which there would be nothing to pan or confirm. The
 * geometry tests give the numbers that the sheet tests rely on.
 */
#include "Tessarin/Design/ProfileCropInteraction.h"
#include "Tessarin/Moments/Cover/CoverCropGeometry.h"
#include "Tessarin/Moments/Cover/CoverCropSheet.h"
#include "Tessarin/Moments/Cover/CoverImageIO.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/CropTestPictures.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadPoolHold.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <limits>

namespace tessarin::test {
namespace {

// JPEG changes colours slightly, so each channel may be off by up to 39; red and blue differ by
// 255 in two channels and cannot be confused.
bool near(const QColor& actual, const QColor& expected)
{
    return std::abs(actual.red() - expected.red()) < 40 && std::abs(actual.green() - expected.green()) < 40 &&
           std::abs(actual.blue() - expected.blue()) < 40;
}

TEST(CoverCropGeometryTest, TheFrameIsTheLargestPortraitThatFitsTheArea)
{
    struct Case {
        QSizeF area;
        QSizeF frame;
    };
    // The frame is 9:16 and 32 of the width is kept free. At 480 by 600 the height decides: 600 ×
    // 9 / 16 = 337.5. At 300 by 900 the width does: 300 - 32 = 268, and 268 × 16 / 9 = 476.44. A
    // width of 32 or less leaves an empty frame, not a negative one.
    const Case cases[] = {
        {{480, 600}, {337.5, 600}},
        {{300, 900}, {268, 476.44}},
        {{32, 600}, {0, 0}},
        {{10, 600}, {0, 0}},
    };
    for (const Case& c : cases) {
        const QSizeF frame = CoverCropGeometry::frameSize(c.area);
        EXPECT_NEAR(frame.width(), c.frame.width(), 0.01) << c.area.width() << "x" << c.area.height();
        EXPECT_NEAR(frame.height(), c.frame.height(), 0.01) << c.area.width() << "x" << c.area.height();
    }
}

TEST(CoverCropGeometryTest, TheCropRectangleAndItsRenderedSize)
{
    const QSizeF picture(3000, 4000);
    const QSizeF frame(337.5, 600);
    // The larger of 337.5 / 3000 = 0.1125 and 600 / 4000 = 0.15, so that the picture covers the
    // frame in both directions.
    EXPECT_DOUBLE_EQ(CoverCropGeometry::displayScale(picture, frame, 1), 0.15);
    // At 0.15 the picture is 450 by 600 on screen; half of what sticks out is (450 - 337.5) / 2 =
    // 56.25 across and 0 down. At zoom 2 it is 900 by 1200, giving 281.25 and 300.
    EXPECT_EQ(CoverCropGeometry::maxOffset(picture, frame, 1), QSizeF(56.25, 0));
    EXPECT_EQ(CoverCropGeometry::maxOffset(picture, frame, 2), QSizeF(281.25, 300));
    // An empty picture has no usable scale, and the answer is no room to move.
    EXPECT_EQ(CoverCropGeometry::maxOffset(QSizeF(), frame, 1), QSizeF(0, 0));
    struct Case {
        const char* what;
        double zoom;
        QPointF offset;
        QRectF crop;
        QSize rendered;
    };
    // In the second case the scale is 0.3, so the crop is 337.5 / 0.3 = 1125 by 2000. Moving the
    // picture 40 to the right moves the crop's centre left by 40 / 0.3, from 1500 to 1366.67,
    // hence the left edge at 804.17. The output is limited to 1152 by 2048: 2250 by 4000 shrinks
    // to that, while 1125 by 2000 stays as it is.
    const Case cases[] = {
        {"centred", 1, {0, 0}, {375, 0, 2250, 4000}, {1152, 2048}},
        {"zoomed and moved, not enlarged", 2, {40, -100}, {804.17, 1333.33, 1125, 2000}, {1125, 2000}},
        {"moved past the edge clamps", 1, {500, 500}, {0, 0, 2250, 4000}, {1152, 2048}},
    };
    for (const Case& c : cases) {
        const QRectF crop = CoverCropGeometry::cropRect(picture, frame, c.zoom, c.offset);
        expectRectNear(crop, c.crop, c.what);
        EXPECT_EQ(CoverCropGeometry::renderedSize(crop.size()), c.rendered) << c.what;
    }
    EXPECT_DOUBLE_EQ(CoverCropGeometry::clampZoom(0.5), 1);
    EXPECT_DOUBLE_EQ(CoverCropGeometry::clampZoom(9), 4);
    // Not a number compares false with both bounds, so it needs an answer of its own: the smallest
    // zoom.
    EXPECT_DOUBLE_EQ(CoverCropGeometry::clampZoom(std::numeric_limits<double>::quiet_NaN()), 1);
}

TEST(CoverImageIOTest, RendersTheCropIntoAJPEGThatFillsIt)
{
    const QImage picture = redBlueHalves(400, 200);
    // The flag stops the render when it is true; false lets it run to the end.
    const std::atomic_bool going{false};
    // The right half of the left half: all red; the frame across the middle: red then blue.
    QImage left;
    ASSERT_TRUE(left.loadFromData(CoverImageIO::renderCover(picture, QRectF(100, 0, 90, 160), going), "JPEG"));
    EXPECT_EQ(left.size(), QSize(90, 160));
    EXPECT_TRUE(near(left.pixelColor(45, 80), Qt::red));
    QImage middle;
    // The crop spans 150 to 250 and the colours meet at 200, so the border lies at 50 in the
    // result; the samples at 20 and 80 keep well clear of it.
    ASSERT_TRUE(middle.loadFromData(CoverImageIO::renderCover(picture, QRectF(150, 0, 100, 200), going), "JPEG"));
    EXPECT_TRUE(near(middle.pixelColor(20, 100), Qt::red));
    EXPECT_TRUE(near(middle.pixelColor(80, 100), Qt::blue));
    EXPECT_FALSE(middle.hasAlphaChannel());

    // A crop without width, a null picture and a render cancelled beforehand all end the same way,
    // with empty bytes.
    EXPECT_TRUE(CoverImageIO::renderCover(picture, QRectF(0, 0, 0, 10), going).isEmpty());
    EXPECT_TRUE(CoverImageIO::renderCover(QImage(), QRectF(0, 0, 10, 10), going).isEmpty());
    const std::atomic_bool cancelled{true};
    EXPECT_TRUE(CoverImageIO::renderCover(picture, QRectF(0, 0, 10, 10), cancelled).isEmpty());
}

TEST(CoverImageIOTest, ReadsAPickedPictureBoundedOrNothing)
{
    TempFolder folder;
    const QString wide = folder.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(redBlueHalves(5000, 100).save(wide, "PNG"));
    const QImage image = CoverImageIO::readImage(QUrl::fromLocalFile(wide));
    // The longer side is limited to 4096, and the height follows: 100 × 4096 / 5000 = 81.92,
    // rounded to 82.
    EXPECT_EQ(image.size(), QSize(4096, 82));

    const QString text = folder.filePath(QStringLiteral("notes.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    // Closed before the read, so that the bytes are really in the file.
    file.close();
    EXPECT_TRUE(CoverImageIO::readImage(QUrl::fromLocalFile(text)).isNull());
    EXPECT_TRUE(CoverImageIO::readImage(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.jpg")))).isNull());
    // Only local files are read; a web address gives a null image.
    EXPECT_TRUE(CoverImageIO::readImage(QUrl(QStringLiteral("https://example.org/a.jpg"))).isNull());
}

class CoverCropSheetTest : public ::testing::Test {
protected:
    // A sheet over a 3000 × 4000 picture whose frame is 337.5 × 600, as the sheet lays it out.
    std::unique_ptr<CoverCropSheet> openSheet(const QImage& picture = redBlueHalves(3000, 4000))
    {
        const QString path = folder.filePath(QStringLiteral("pick.png"));
        EXPECT_TRUE(picture.save(path, "PNG"));
        return openSheetAt(QUrl::fromLocalFile(path));
    }
    // Returns once loading is over, whether it succeeded or failed, so a test must look at image()
    // or failed() itself.
    std::unique_ptr<CoverCropSheet> openSheetAt(const QUrl& url)
    {
        auto sheet = std::make_unique<CoverCropSheet>(url, [this] { ++cancels; },
                                                      [this](QByteArray bytes) { confirmed.append(bytes); });
        // Not shown: the test sets the frame itself, no layout changes it.
        EXPECT_TRUE(waitUntil([&] { return !sheet->loading(); }));
        sheet->cropSizeChanged(QSizeF(337.5, 600));
        return sheet;
    }

    TempFolder folder;
    int cancels = 0;
    QList<QByteArray> confirmed;
};

TEST_F(CoverCropSheetTest, PanAndZoomStayWithinThePictureAndResetReturnsToTheStart)
{
    auto sheet = openSheet();
    ASSERT_TRUE(sheet->image());
    EXPECT_FALSE(sheet->resetButton()->isEnabled()) << "nothing to undo yet";
    EXPECT_FALSE(sheet->sliders()[2]->isEnabled()) << "the picture fills the frame's height";

    // Far beyond the limits: it stops at 56.25 across, and at 0 down because there is no spare
    // height.
    sheet->pan(QSizeF(500, 500));
    EXPECT_EQ(sheet->offset(), QPointF(56.25, 0));
    EXPECT_TRUE(sheet->resetButton()->isEnabled());

    // Twice the zoom doubles the offset, 56.25 to 112.5, which is within the new limit of 281.25.
    sheet->setZoom(2);
    EXPECT_EQ(sheet->offset(), QPointF(112.5, 0)) << "the point under the frame's centre stays";
    sheet->setZoom(10);
    EXPECT_DOUBLE_EQ(sheet->zoom(), 4);

    // A smaller frame keeps the framed part: the offset scales with the display scale.
    sheet->setZoom(1);
    sheet->setOffset(QPointF(40, 0));
    // Half the frame means half the display scale, 0.15 to 0.075, so 40 becomes 20 and the same
    // part of the picture stays in view.
    sheet->cropSizeChanged(QSizeF(168.75, 300));
    EXPECT_EQ(sheet->offset(), QPointF(20, 0));

    sheet->reset();
    EXPECT_DOUBLE_EQ(sheet->zoom(), 1);
    EXPECT_EQ(sheet->offset(), QPointF());
    EXPECT_FALSE(sheet->resetButton()->isEnabled());

    // The interaction layer drives the same operations.
    sheet->interaction()->onPan(QSizeF(-10, 0));
    EXPECT_EQ(sheet->offset(), QPointF(-10, 0));
    // The argument is a factor on the current zoom, which reset had put back to 1.
    sheet->interaction()->onZoom(1.1);
    EXPECT_NEAR(sheet->zoom(), 1.1, 1e-9);
}

TEST_F(CoverCropSheetTest, DoneRendersTheFrameOnceAndHandsOverTheBytes)
{
    auto sheet = openSheet();
    ThreadPoolHold held; // the render waits while the sheet is looked at
    sheet->confirm();
    EXPECT_TRUE(sheet->saving());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    // Called directly, past the disabled buttons: confirm, cancel and reject must each refuse by
    // themselves while a render is pending.
    sheet->confirm();
    sheet->cancel();
    sheet->reject();
    EXPECT_EQ(cancels, 0) << "the sheet cannot be left while it renders";
    held.release();
    ASSERT_TRUE(waitUntil([&] { return !sheet->saving(); }));
    ASSERT_EQ(confirmed.size(), 1) << "a second press while rendering starts nothing";
    QImage cover;
    ASSERT_TRUE(cover.loadFromData(confirmed.first(), "JPEG"));
    // The crop of 2250 by 4000, scaled down to the output limit.
    EXPECT_EQ(cover.size(), QSize(1152, 2048));
    // The middle of the picture, half red and half blue.
    EXPECT_TRUE(near(cover.pixelColor(200, 1024), Qt::red));
    EXPECT_TRUE(near(cover.pixelColor(950, 1024), Qt::blue));

    // Once the render is over the sheet can be left again.
    sheet->cancel();
    EXPECT_EQ(cancels, 1);
}

TEST_F(CoverCropSheetTest, AnUnreadablePictureShowsTheFailureAndOnlyCancelWorks)
{
    const QString path = folder.filePath(QStringLiteral("broken.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Starts with the bytes of a JPEG but holds no picture, so the failure comes from decoding and
    // not from a missing file.
    file.write("\xff\xd8\xff garbage");
    file.close();
    auto sheet = openSheetAt(QUrl::fromLocalFile(path));
    EXPECT_TRUE(sheet->failed());
    EXPECT_FALSE(sheet->image());
    EXPECT_TRUE(sheet->failureLabel()->isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->failureLabel()->text(), QString::fromUtf8("封面处理失败"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_FALSE(sheet->resetButton()->isEnabled());
    // Goes past the disabled button to show that confirm itself does nothing without a picture.
    sheet->confirm();
    EXPECT_TRUE(confirmed.isEmpty());
    // Escape takes the same way out as the cancel button and is counted once.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

TEST_F(CoverCropSheetTest, AZeroFrameKeepsDoneDisabled)
{
    auto sheet = openSheet(redBlueHalves(300, 400));
    // A width of 30 is less than the 32 kept free, so the frame is empty and replaces the 337.5 by
    // 600 set on opening.
    sheet->cropSizeChanged(CoverCropGeometry::frameSize(QSizeF(30, 600)));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    sheet->confirm();
    EXPECT_FALSE(sheet->saving());
}

TEST_F(CoverCropSheetTest, ASheetGoneWhileRenderingCallsNothing)
{
    auto sheet = openSheet();
    sheet->confirm();
    // The render may still be running on the pool at this point, with its result yet to be
    // delivered.
    sheet.reset();
    // First the pool finishes, then the event loop delivers whatever was queued; only after both
    // does an empty list show that no callback was made.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(confirmed.isEmpty());
}

} // namespace
} // namespace tessarin::test
