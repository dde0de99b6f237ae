/*
 * Checks how a text becomes a QR bitmap and a framed widget. The text is encoded to a grid of
 * modules, the grid's width and the wanted size give a whole pixel factor, and the same width sets
 * the quiet zone around the code. The tests work these values out from the encoder's own grid and
 * compare them with the bitmap and the widget, then cover input that can't be drawn and a mark
 * placed in the middle.
 */
#include "Tessarin/Account/QRCodeView.h"
#include "Tessarin/Platform/QRCode/QRCodeMatrix.h"
#include "Tessarin/Platform/QRCode/QRCodeReader.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <cmath>
#include <limits>

namespace tessarin::test {
namespace {

TEST(QRCodeViewTest, BitmapIsWholeFactorOfModulesInBlackAndWhiteAndReadsBack)
{
    const QString link = QStringLiteral("tessarin-link:v1/设备/ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    const auto matrix = QRCodeMatrix::encode(link.toUtf8(), QStringLiteral("M"));
    ASSERT_TRUE(matrix.has_value());
    const int scale = QRCodeView::scaleFactor(220, matrix->width);
    // The factor is rounded up, so the bitmap can be larger than asked: a 21-module grid at 220
    // gives ceil(10.48) = 11 pixels per module and an image 231 wide.
    EXPECT_EQ(scale, int(std::ceil(220.0 / matrix->width)));

    const auto image = QRCodeView::render(link, 220, QStringLiteral("M"));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width(), matrix->width * scale);
    EXPECT_EQ(image->height(), image->width());
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x) {
            const QRgb p = image->pixel(x, y);
            ASSERT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255)) << x << "," << y;
        }

    // The view as drawn on screen, quiet zone included, reads back to the same text.
    QRCodeView view(link, {});
    view.resize(view.sizeHint());
    const QImage shown = view.grab().toImage();
    // Columns in the left and right quiet zone are skipped because the frame's rounded corners lie
    // there. A gray pixel among the rest would mean the modules were smoothed or scaled unevenly
    // when drawn.
    for (int y = 0; y < shown.height(); y += 3)
        for (int x = int(view.quietZone()); x < shown.width() - int(view.quietZone()); x += 3) {
            const QRgb p = shown.pixel(x, y) & 0xffffff;
            ASSERT_TRUE(p == 0 || p == 0xffffff) << x << "," << y;
        }
    EXPECT_EQ(readQRCode(shown), link);
}

TEST(QRCodeViewTest, QuietZoneAndCornerFollowModuleCountAndOverride)
{
    const QString text = QStringLiteral("hello");
    const auto matrix = QRCodeMatrix::encode(text.toUtf8(), QStringLiteral("M"));
    ASSERT_TRUE(matrix.has_value());
    QRCodeView::Options options;
    // Four modules at their unrounded size, but at least 16. With 21 modules, 220 / 21 * 4 is
    // 41.9, which rounds up to 42.
    const double expected = std::max(16.0, std::ceil(220.0 / matrix->width * 4));
    EXPECT_EQ(QRCodeView::quietZone(text, options), expected);
    EXPECT_EQ(QRCodeView::cornerRadius(options), 6);
    options.size = 20; // four modules of a small code are under 16 points
    EXPECT_EQ(QRCodeView::quietZone(text, options), 16);

    options.quietZoneOverride = 0;
    EXPECT_EQ(QRCodeView::quietZone(text, options), 0);
    // Without a quiet zone the corners are square; a nonzero override such as 9.5 keeps the radius
    // of 6.
    EXPECT_EQ(QRCodeView::cornerRadius(options), 0);
    options.quietZoneOverride = 9.5;
    EXPECT_EQ(QRCodeView::quietZone(text, options), 9.5);
    EXPECT_EQ(QRCodeView::cornerRadius(options), 6);

    // A generator grid wider than the frame keeps the factor at 1.
    EXPECT_EQ(QRCodeView::scaleFactor(10, matrix->width), 1);
}

TEST(QRCodeViewTest, UnusableSizeOrLevelShowsFallbackInSameFrame)
{
    // NaN needs its own case because it fails both size <= 0 and size > 0.
    const double sizes[] = {0, -5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double size : sizes) {
        QRCodeView::Options options;
        options.size = size;
        options.accessibilityName = QStringLiteral("设备链接二维码");
        QRCodeView view(QStringLiteral("x"), options);
        EXPECT_TRUE(view.showsFallback()) << size;
        EXPECT_EQ(view.accessibleName(), QStringLiteral("设备链接二维码"));
    }
    QRCodeView::Options badLevel;
    badLevel.correctionLevel = QStringLiteral("X");
    QRCodeView view(QStringLiteral("x"), badLevel);
    EXPECT_TRUE(view.showsFallback());
    EXPECT_EQ(view.quietZone(), 16);
    // The fallback keeps the frame: 220 for the code plus a quiet zone of 16 on both sides.
    EXPECT_EQ(view.sizeHint(), QSize(220 + 32, 220 + 32));
    auto labels = view.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.front()->text(), QStringLiteral("无法生成二维码，请复制链接"));

    // Too much data for any version.
    EXPECT_FALSE(QRCodeView::render(QString(5000, u'a'), 220, QStringLiteral("H")).has_value());
}

TEST(QRCodeViewTest, CenterMarkStaysInsideTheCode)
{
    QRCodeView view(QStringLiteral("hello"), {});
    view.resize(view.sizeHint());
    auto* mark = new QWidget;
    mark->setFixedSize(40, 40);
    view.setCenterMark(mark);
    // The view was resized to its earlier hint, so equality here means the mark left the hint
    // unchanged.
    EXPECT_EQ(view.sizeHint(), view.size());
    EXPECT_EQ(mark->geometry().center(), view.codeRect().center());
    EXPECT_TRUE(view.codeRect().contains(mark->geometry()));
}

} // namespace
} // namespace tessarin::test
