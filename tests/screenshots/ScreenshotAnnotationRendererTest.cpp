/*
 * Checks the pixels that screenshot annotations leave in a finished image. Most tests build a
 * small synthetic picture, hand it to a ScreenshotAnnotationDocument with a crop in source pixels,
 * add annotations and compare render() with colours worked out by hand. Since render() puts the
 * crop's top left corner at (0, 0), expected positions are source positions minus that corner.
 * Crop rounding, mosaic tile counts, arrow heads and drawing onto a scaled-down bitmap are tested
 * directly through the Renderer functions. Each test builds its own pictures and documents, so
 * none depends on the order of the others.
 */
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationRenderer.h"
#include "tests/screenshots/AnnotationShape.h"

#include <QLineF>
#include <gtest/gtest.h>

#include <set>

using namespace tessarin;
using Tool = ScreenshotAnnotationTool;
namespace Renderer = ScreenshotAnnotationRenderer;
using tessarin::testing::annotationShape;

namespace {

// Every pixel tells where it came from: red is x, green is y.
QImage coordinatePicture(int width = 200, int height = 100)
{
    // qRgb keeps only the low 8 bits of each channel, so positions are unambiguous only while
    // width and height stay at 256 or below; the defaults do. A larger picture has to divide its
    // coordinates first.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x, y, 77));
    }
    return picture;
}

QImage filled(QColor colour, int width = 200, int height = 100)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// The smallest rectangle holding every pixel that differs from the background.
QRect inkBounds(const QImage& image, QRgb background)
{
    // Starts as a null rectangle, and uniting a null rectangle with another gives the other. The
    // result is therefore exact from the first hit on, and stays empty when no pixel differs,
    // which callers test with isEmpty().
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

TEST(ScreenshotAnnotationRenderer, UsableCrops)
{
    struct Case {
        QRectF crop;
        QRect usable;
    };
    // Fractional edges round outwards: 10.4 to 30.6 becomes pixels 10 to 30, which is 21 wide.
    // Clipping to the 200 x 100 picture follows, so 199.5 to 209.5 leaves only column 199. A
    // negative size is turned round, and a crop that is empty, outside the picture or not finite
    // gives a null rectangle.
    const Case cases[] = {
        {{10.4, 10.6, 20.2, 20.2}, {10, 10, 21, 21}},
        {{0, 0, 200, 100}, {0, 0, 200, 100}},
        {{-50, -50, 100, 100}, {0, 0, 50, 50}},
        {{30, 40, -20, -10}, {10, 30, 20, 10}},
        {{199.5, 0, 10, 100}, {199, 0, 1, 100}},
        {{300, 0, 10, 10}, {}},
        {{10, 10, 0, 20}, {}},
        {{0, 0, std::nan(""), 10}, {}},
        {{0, 0, INFINITY, 10}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Renderer::usableCrop(c.crop, {200, 100}), c.usable)
            << c.crop.x() << "," << c.crop.y() << " " << c.crop.width() << "x" << c.crop.height();
    }
    // A picture without pixels has no usable crop, however ordinary the requested one is.
    EXPECT_EQ(Renderer::usableCrop({0, 0, 10, 10}, {0, 0}), QRect());
}

TEST(ScreenshotAnnotationRenderer, RendersTheCropOnePixelPerSourcePixel)
{
    ScreenshotAnnotationDocument document(coordinatePicture(), QRectF(10.4, 10.6, 20.2, 20.2));
    const QImage image = document.render();
    ASSERT_EQ(image.size(), QSize(21, 21));
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 10, 77));
    EXPECT_EQ(image.pixel(20, 20), qRgb(30, 30, 77));

    // A negative size is standardised.
    document.setCropRect(QRectF(30.6, 30.8, -20.2, -20.2));
    // The corners run from (30.6, 30.8) back to (10.4, 10.6), the same extent as the first crop,
    // so the whole image has to match and not just its size.
    EXPECT_EQ(document.render(), image);

    // The crop starts right of the 200 pixel wide picture. Callers of render() must expect a null
    // image here.
    document.setCropRect(QRectF(250, 0, 10, 10));
    EXPECT_TRUE(document.render().isNull());
    // Clipped on one side only: column 199 is all that remains across, while rows 20 to 49 are
    // kept in full.
    document.setCropRect(QRectF(199.5, 20, 30, 30));
    EXPECT_EQ(document.render().size(), QSize(1, 30));
}

TEST(ScreenshotAnnotationRenderer, AScreenGrabOfAHighDensityDisplayKeepsEveryPixel)
{
    QImage grab = coordinatePicture();
    // A ratio of 2 makes the logical size 100 x 50, but the crop still counts raw pixels. If it
    // were read in logical units, the size and both corner colours below would come out different.
    grab.setDevicePixelRatio(2);
    ScreenshotAnnotationDocument document(grab, QRectF(10, 20, 100, 50));
    const QImage image = document.render();
    ASSERT_EQ(image.size(), QSize(100, 50));
    // The result carries a ratio of 1, so its size in pixels and its logical size agree.
    EXPECT_EQ(image.devicePixelRatio(), 1);
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 77));
    EXPECT_EQ(image.pixel(99, 49), qRgb(109, 69, 77));
}

TEST(ScreenshotAnnotationRenderer, AnnotationsLandOnTheirSourcePixelsInsideTheCrop)
{
    // A redaction box at source pixels 15...18 inside a crop starting at (10, 10).
    ScreenshotAnnotationDocument document(coordinatePicture(), QRectF(10, 10, 20, 20));
    // The end corner is exclusive: 15 to 19 covers pixels 15 to 18. Less the crop's origin of 10,
    // that is 5 to 8 in the rendered image.
    document.addAnnotation(annotationShape(Tool::redact, {15, 15}, {19, 19}));
    // Entirely outside the crop: no trace.
    document.addAnnotation(annotationShape(Tool::redact, {100, 50}, {150, 90}));
    const QImage image = document.render();
    ASSERT_EQ(image.size(), QSize(20, 20));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Checks every pixel, not just samples, so a box shifted by one or a trace of the
            // second redaction would show up.
            const bool inBox = x >= 5 && x < 9 && y >= 5 && y < 9;
            EXPECT_EQ(image.pixel(x, y), inBox ? qRgb(0, 0, 0) : qRgb(10 + x, 10 + y, 77)) << x << "," << y;
        }
    }
}

TEST(ScreenshotAnnotationRenderer, AnAnnotationAcrossTheCropEdgeIsClipped)
{
    ScreenshotAnnotationDocument document(coordinatePicture(), QRectF(50, 20, 40, 40));
    // The box starts 20 pixels left of the crop. Source x 30 to 60 becomes -20 to 10, of which
    // columns 0 to 9 are visible; y 30 to 40 becomes rows 10 to 19. The four samples sit just
    // inside and just outside those limits.
    document.addAnnotation(annotationShape(Tool::redact, {30, 30}, {60, 40}));
    const QImage image = document.render();
    EXPECT_EQ(image.pixel(0, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(9, 19), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(0, 9), qRgb(50, 29, 77));
    EXPECT_EQ(image.pixel(10, 10), qRgb(60, 30, 77));
}

TEST(ScreenshotAnnotationRenderer, RedactionLeavesNoOriginalPixel)
{
    // A box with fractional corners is widened to whole pixels, never narrowed.
    ScreenshotAnnotationDocument document(coordinatePicture(), QRectF(0, 0, 200, 100));
    // The corners round outwards to 20 and 42 across and 10 and 31 down, so columns 20 to 41 and
    // rows 10 to 30 must be covered. The yellow passed in must not matter: a redaction is always
    // expected to be black.
    document.addAnnotation(annotationShape(Tool::redact, {20.7, 10.2}, {41.3, 30.5}, 1, Qt::yellow));
    const QImage image = document.render();
    for (int y = 10; y <= 30; ++y) {
        for (int x = 20; x <= 41; ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
    }
    // The neighbours just beyond the widened box keep their colour, so the widening stops at the
    // next whole pixel.
    EXPECT_EQ(image.pixel(19, 20), qRgb(19, 20, 77));
    EXPECT_EQ(image.pixel(42, 20), qRgb(42, 20, 77));
    EXPECT_EQ(image.pixel(30, 31), qRgb(30, 31, 77));
}

TEST(ScreenshotAnnotationRenderer, MosaicTileCounts)
{
    struct Case {
        QSize area;
        double width;
        QSize tiles;
    };
    // The counts fit square blocks of three stroke widths, but at least 8 pixels, with a partial
    // block counted as a whole one. Width 4 gives blocks of 12: 100 / 12 rounds up to 9 and 50 /
    // 12 to 5. Width 1 falls back to 8, giving 13 and 7, and so does a width that is not a number.
    const Case cases[] = {
        {{100, 50}, 4, {9, 5}},
        {{100, 50}, 1, {13, 7}},
        {{1, 1}, 4, {1, 1}},
        {{24, 24}, 4, {2, 2}},
        {{100, 50}, std::nan(""), {13, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Renderer::mosaicTiles(c.area, c.width), c.tiles) << c.area.width() << " " << c.width;
}

TEST(ScreenshotAnnotationRenderer, MosaicTurnsTheAreaIntoFlatAveragedTiles)
{
    ScreenshotAnnotationDocument document(coordinatePicture(), QRectF(10, 10, 150, 80));
    // Source (20, 20)...(120, 70): 100 x 50 pixels, 9 x 5 tiles at width 4.
    document.addAnnotation(annotationShape(Tool::mosaic, {20, 20}, {120, 70}));
    const QImage image = document.render();
    // The mosaic's source corner (20, 20) less the crop's origin (10, 10). QRect's bottom() and
    // right() are the last pixels inside, hence the <= in the loops.
    const QRect area(10, 10, 100, 50);
    std::set<QRgb> colours;
    int unchanged = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            unchanged += pixel == qRgb(10 + x, 10 + y, 77);
            // Flat tiles: the same tile column and row give the same colour.
            const int column = int((x - area.left() + 0.5) * 9 / 100), row = int((y - area.top() + 0.5) * 5 / 50);
            // The first pixel whose centre falls into the tile, the inverse of the column formula
            // above. Column 1 starts at 100 / 9 = 11.1, so ceil(11.1 - 0.5) gives offset 11;
            // offset 10 has its centre at 10.5 and still belongs to column 0.
            const int firstX = area.left() + int(std::ceil(column * 100.0 / 9 - 0.5));
            const int firstY = area.top() + int(std::ceil(row * 50.0 / 5 - 0.5));
            ASSERT_EQ(pixel, image.pixel(firstX, firstY)) << x << "," << y;
        }
    }
    // 9 x 5 tiles. Red rises with the column and green with the row, so no two averages coincide
    // and the number of colours equals the number of tiles.
    EXPECT_EQ(colours.size(), 45u);
    // Of 5000 original pixels, at most one per tile may happen to equal its tile's average.
    EXPECT_LE(unchanged, 45);
    // Each tile is the average of what it covers: the first one spans source x 20...31, y 20...29.
    const QRgb first = image.pixel(area.topLeft());
    EXPECT_NEAR(qRed(first), 25, 1);
    EXPECT_NEAR(qGreen(first), 24.5, 1);
    // Outside the area nothing changed.
    EXPECT_EQ(image.pixel(9, 30), qRgb(19, 40, 77));
    // The area ends at column 109, so 9 and 110 are its direct neighbours on either side.
    EXPECT_EQ(image.pixel(110, 30), qRgb(120, 40, 77));
}

TEST(ScreenshotAnnotationRenderer, MosaicPixelatesWhatIsBelowIt)
{
    ScreenshotAnnotationDocument document(filled(Qt::white), QRectF(0, 0, 200, 100));
    ScreenshotAnnotation text = annotationShape(Tool::text, {10, 10}, {190, 90}, 4, Qt::black);
    text.text = "Secret 密码 1234";
    text.fontSize = 30;
    document.addAnnotation(text);
    const QImage plain = document.render();
    // Makes sure the text really drew something. On a blank page the checks on the mosaic below
    // would pass without proving anything.
    EXPECT_FALSE(inkBounds(plain, qRgb(255, 255, 255)).isEmpty());

    ScreenshotAnnotation mosaic = annotationShape(Tool::mosaic, {0, 0}, {200, 100}, 10);
    document.addAnnotation(mosaic);
    const QImage pixelated = document.render();
    // Blocks of 30: every tile is one colour, and no pure black glyph pixel is left.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            ASSERT_NE(pixelated.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
            // At width 10 the 200 x 100 area has 7 columns, since 200 / 30 is rounded up, and 4
            // rows of exactly 25 pixels. Only the columns need rounding to find their first pixel.
            const int column = int((x + 0.5) * 7 / 200), row = int((y + 0.5) * 4 / 100);
            ASSERT_EQ(pixelated.pixel(x, y), pixelated.pixel(int(std::ceil(column * 200.0 / 7 - 0.5)), row * 25));
        }
    }
}

TEST(ScreenshotAnnotationRenderer, ArrowHeads)
{
    struct Case {
        double length, width, wing;
    };
    // The wings fit four stroke widths, at least 12, but no more than half the shaft. Width 4
    // gives 16, width 2 would give 8 and is raised to 12, and a shaft of 10 cuts 16 down to 5. A
    // shaft without length has no direction, so all three points fall on the tip.
    const Case cases[] = {{10, 4, 5}, {200, 4, 16}, {200, 2, 12}, {200, 10, 40}, {0, 4, 0}};
    for (const Case& c : cases) {
        const QPolygonF head = Renderer::arrowHead(annotationShape(Tool::arrow, {10, 50}, {10 + c.length, 50}, c.width));
        ASSERT_EQ(head.size(), 3);
        // The tip is the middle point, so the polygon can be drawn as one stroke from wing to tip
        // to wing.
        EXPECT_EQ(head[1], QPointF(10 + c.length, 50));
        EXPECT_NEAR(QLineF(head[0], head[1]).length(), c.wing, 1e-9) << c.length << " " << c.width;
        EXPECT_NEAR(QLineF(head[2], head[1]).length(), c.wing, 1e-9) << c.length << " " << c.width;
        // Two wings of 30 degrees either side of the shaft, pointing back.
        if (c.wing > 0) {
            EXPECT_NEAR(head[0].x(), 10 + c.length - c.wing * std::cos(M_PI / 6), 1e-9);
            // Half the wing because sin 30° is 0.5. The absolute value leaves open which wing
            // comes first; the sum below shows that they mirror each other about y = 50.
            EXPECT_NEAR(std::abs(head[0].y() - 50), c.wing / 2, 1e-9);
            EXPECT_NEAR(head[0].y() + head[2].y(), 100, 1e-9);
        }
    }
}

TEST(ScreenshotAnnotationRenderer, APenClickIsADotOfTheStrokeWidth)
{
    ScreenshotAnnotationDocument document(filled(Qt::white), QRectF(0, 0, 200, 100));
    // Start and end are the same point, so the path has no length and only the stroke's own width
    // can leave ink. A width of 10 around 50 covers pixels 45 to 54.
    ScreenshotAnnotation dot = annotationShape(Tool::pen, {50, 50}, {50, 50}, 10, Qt::blue);
    document.addAnnotation(dot);
    const QImage image = document.render();
    EXPECT_EQ(image.pixel(49, 49), qRgb(0, 0, 255));
    const QRect ink = inkBounds(image, qRgb(255, 255, 255));
    EXPECT_EQ(ink, QRect(45, 45, 10, 10));
}

TEST(ScreenshotAnnotationRenderer, AHighlightIsWideAndTranslucent)
{
    ScreenshotAnnotationDocument document(filled(Qt::white), QRectF(0, 0, 200, 100));
    // A stroke width of 1 is raised to 12, which spans rows 44 to 55 around y = 50. With butt caps
    // the ink ends at the end points, columns 20 to 179.
    document.addAnnotation(annotationShape(Tool::highlight, {20, 50}, {180, 50}, 1, Qt::red));
    const QImage image = document.render();
    const QRect ink = inkBounds(image, qRgb(255, 255, 255));
    // Butt caps; at least 12 pixels wide whatever the stroke width.
    EXPECT_EQ(ink, QRect(20, 44, 160, 12));
    const QColor middle = image.pixelColor(100, 50);
    EXPECT_EQ(middle.red(), 255);
    // Red has no green in it, so at 35 % strength 65 % of the white page's green remains, about
    // 166.
    EXPECT_NEAR(middle.green(), 255 * 0.65, 2);
    // Over a dark picture it stays dark: multiplied, never painted over.
    ScreenshotAnnotationDocument dark(filled(QColor(40, 40, 40)), QRectF(0, 0, 200, 100));
    // White is the telling colour: multiplying by it leaves 40 at 40, while painting it over at 35
    // % would lift the value to about 115.
    dark.addAnnotation(annotationShape(Tool::highlight, {20, 50}, {180, 50}, 1, Qt::white));
    const QColor darkMiddle = dark.render().pixelColor(100, 50);
    EXPECT_NEAR(darkMiddle.red(), 40, 1);
    EXPECT_NEAR(darkMiddle.green(), 40, 1);
}

TEST(ScreenshotAnnotationRenderer, ShapesStrokeTheirOutline)
{
    ScreenshotAnnotationDocument document(filled(Qt::white), QRectF(0, 0, 200, 100));
    document.addAnnotation(annotationShape(Tool::rectangle, {20, 20}, {80, 60}, 4, Qt::black));
    document.addAnnotation(annotationShape(Tool::ellipse, {100, 20}, {180, 80}, 4, Qt::black));
    const QImage image = document.render();
    EXPECT_EQ(image.pixel(20, 40), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(50, 40), qRgb(255, 255, 255));
    // The copy cuts off the ellipse, whose stroke starts at column 98. The stroke of 4 is centred
    // on the outline, 2 pixels to each side, so 20 to 80 grows to 18 to 82 and 20 to 60 to 18 to
    // 62.
    EXPECT_EQ(inkBounds(image.copy(0, 0, 90, 100), qRgb(255, 255, 255)), QRect(18, 18, 64, 44));
    // The centre of the ellipse stays white, because shapes are outlined and not filled; the next
    // sample lies on its top edge.
    EXPECT_EQ(image.pixel(140, 50), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(140, 20), qRgb(0, 0, 0));
}

TEST(ScreenshotAnnotationRenderer, LaterAnnotationsCoverEarlierOnes)
{
    ScreenshotAnnotationDocument document(filled(Qt::white), QRectF(0, 0, 200, 100));
    ScreenshotAnnotation line = annotationShape(Tool::line, {0, 50}, {200, 50}, 8, Qt::blue);
    document.addAnnotation(line);
    document.addAnnotation(annotationShape(Tool::redact, {90, 0}, {110, 100}));
    QImage image = document.render();
    EXPECT_EQ(image.pixel(100, 50), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(50, 50), qRgb(0, 0, 255));
    // The same two annotations in reverse order. The list's order is the painting order, so the
    // line now lies over the redaction.
    document.setAnnotations({document.annotations()[1], line});
    image = document.render();
    EXPECT_EQ(image.pixel(100, 50), qRgb(0, 0, 255));
}

TEST(ScreenshotAnnotationRenderer, NumberStampsAreCentredByTheirInk)
{
    ScreenshotAnnotationDocument document(filled(Qt::black), QRectF(0, 0, 200, 100));
    ScreenshotAnnotation stamp = annotationShape(Tool::number, {30, 20}, {70, 60}, 4, Qt::red);
    stamp.text = "12";
    stamp.fontSize = 20;
    document.addAnnotation(stamp);
    const QImage image = document.render();
    // The disc fills its box.
    EXPECT_EQ(inkBounds(image, qRgb(0, 0, 0)), QRect(30, 20, 40, 40));
    QRect white;
    for (int y = 20; y < 60; ++y) {
        for (int x = 30; x < 70; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Both red and black have no green or blue, so this picks out the white digits alone,
            // down to about half coverage at their smoothed edges.
            if (pixel.green() > 128 && pixel.blue() > 128)
                white |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(white.isEmpty());
    // Adding 0.5 turns a pixel index into the position of that pixel's middle, comparable with the
    // box's centre at (50, 40). The tolerance leaves room for the shapes of the digits.
    EXPECT_NEAR(white.center().x() + 0.5, 50, 1.5);
    EXPECT_NEAR(white.center().y() + 0.5, 40, 1.5);
    // Two digits side by side: wider than one digit is high is wide.
    EXPECT_GT(white.width(), white.height() * 0.9);
}

TEST(ScreenshotAnnotationRenderer, TextWrapsInItsBoxAndDropsLinesThatDoNotFit)
{
    ScreenshotAnnotationDocument document(filled(Qt::white), QRectF(0, 0, 200, 100));
    ScreenshotAnnotation text = annotationShape(Tool::text, {20, 10}, {120, 45}, 4, Qt::blue);
    text.text = "第一行\n第二行\n第三行";
    text.fontSize = 20;
    document.addAnnotation(text);
    const QImage image = document.render();
    const QRect ink = inkBounds(image, qRgb(255, 255, 255));
    ASSERT_FALSE(ink.isEmpty());
    // Compares with the whole text box, 100 x 35, so ink spilling over any side fails.
    EXPECT_TRUE(QRect(20, 10, 100, 35).contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                                       << ink.height();
    // Only the first line fits 35 pixels of height.
    EXPECT_LT(ink.height(), 30);

    // A narrow box wraps the same text onto more lines.
    text.end = {60, 95};
    // Has no line breaks of its own, so any further line can only come from wrapping.
    text.text = "第一行第二行";
    document.replaceAnnotation(text);
    const QRect wrapped = inkBounds(document.render(), qRgb(255, 255, 255));
    EXPECT_LE(wrapped.right(), 60);
    EXPECT_GT(wrapped.height(), 30);
}

TEST(ScreenshotAnnotationRenderer, EmojiKeepTheirColours)
{
    ScreenshotAnnotationDocument document(filled(Qt::white), QRectF(0, 0, 200, 100));
    // The annotation's colour is black, so any colour found in the image has to come from the
    // glyph itself.
    ScreenshotAnnotation emoji = annotationShape(Tool::emoji, {10, 10}, {90, 90}, 4, Qt::black);
    emoji.text = "🙂";
    emoji.fontSize = 48;
    document.addAnnotation(emoji);
    const QImage image = document.render();
    int coloured = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Adds one for each pixel that is both strong and bright in colour. White has no
            // saturation and black no value, so neither page nor outline counts.
            coloured += pixel.hsvSaturation() > 120 && pixel.value() > 120;
        }
    }
    // The face is drawn from the colour font, not as a black outline.
    EXPECT_GT(coloured, 200);
}

TEST(ScreenshotAnnotationRenderer, ABitmapSmallerThanTheCropShowsEachAnnotationOverTheSamePart)
{
    // A quarter of the crop (40, 20)...(840, 420) of a picture whose colour tells where it came from.
    QImage picture(900, 450, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x / 4, y / 4, 77));
    }
    // 800 x 400 source pixels onto 200 x 100 makes one bitmap pixel stand for 4 source pixels each
    // way.
    const QRect crop(40, 20, 800, 400);
    const QImage base = Renderer::scaledCrop(picture, crop, {200, 100});
    ASSERT_EQ(base.size(), QSize(200, 100));
    EXPECT_EQ(base.format(), QImage::Format_ARGB32_Premultiplied);
    // Bitmap pixel 50 lies at source x 40 + 4 * 50 = 240, stored as 240 / 4 = 60. The tolerance of
    // 1 allows for smoothing and rounding.
    EXPECT_NEAR(qRed(base.pixel(50, 50)), (40 + 4 * 50) / 4, 1);
    EXPECT_NEAR(qGreen(base.pixel(50, 50)), (20 + 4 * 50) / 4, 1);

    struct Case {
        Tool tool;
        QPointF start, end;
        QRect shown; // the bitmap's pixels the annotation covers, give or take one at each edge
    };
    // Positions are (source - crop origin) / 4: the rectangle's 240 to 440 becomes 50 to 100. Its
    // stroke of 8 shrinks to 2, one pixel to each side, hence 49 to 100. The redaction's 241.5 to
    // 438.5 becomes 50.4 to 99.6 and has to widen to the full pixels 50 to 99.
    const Case cases[] = {
        {Tool::rectangle, {240, 120}, {440, 320}, {49, 24, 52, 52}},
        {Tool::line, {440, 220}, {840, 220}, {99, 49, 102, 3}},
        {Tool::redact, {241.5, 121.5}, {438.5, 318.5}, {50, 25, 50, 50}},
        {Tool::mosaic, {240, 120}, {440, 320}, {50, 25, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tool));
        // Each case draws on its own copy, so base stays untouched for the comparison and no case
        // sees the marks of another.
        QImage bitmap = base;
        // The annotation stays in source coordinates with its source stroke width; the crop passed
        // along is what lets draw() work out offset and scale.
        Renderer::draw(bitmap, annotationShape(c.tool, c.start, c.end, 8, Qt::green), crop);
        QRect changed;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x) {
                if (bitmap.pixel(x, y) != base.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
            }
        }
        EXPECT_LE(std::abs(changed.left() - c.shown.left()), 1) << changed.left();
        EXPECT_LE(std::abs(changed.top() - c.shown.top()), 1) << changed.top();
        EXPECT_LE(std::abs(changed.right() - c.shown.right()), 1) << changed.right();
        EXPECT_LE(std::abs(changed.bottom() - c.shown.bottom()), 1) << changed.bottom();
        if (c.tool == Tool::redact) {
            // Every pixel the box reaches into is black, the edges' part-covered ones too.
            for (int y = 25; y <= 74; ++y) {
                for (int x = 50; x <= 99; ++x)
                    ASSERT_EQ(bitmap.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
            }
            // The pixels beside the box are unchanged, so it widens to whole bitmap pixels and no
            // further.
            EXPECT_EQ(bitmap.pixel(49, 50), base.pixel(49, 50));
            EXPECT_EQ(bitmap.pixel(100, 50), base.pixel(100, 50));
        }
        if (c.tool == Tool::mosaic) {
            // As many tiles as over the 200 x 200 source pixels at full size.
            const QSize tiles = Renderer::mosaicTiles({200, 200}, 8);
            std::set<QRgb> colours;
            for (int y = 25; y < 75; ++y) {
                for (int x = 50; x < 100; ++x)
                    colours.insert(bitmap.pixel(x, y));
            }
            EXPECT_EQ(colours.size(), size_t(tiles.width() * tiles.height()));
        }
    }
}

} // namespace
