/*
 * Checks the icon set from its names to its pixels. Each icon maps to a raw string and to an
 * outline and a filled glyph; the glyph's bounds give a scale and a centre, with which it is
 * painted into a rectangle. The tests follow that path in order, then check that rendered images
 * are cached by size. The application icon is checked last, both as a picture and as SVG, against
 * the same accent colour and shield glyph.
 */
#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/ApplicationIcon.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/IconMetrics.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QXmlStreamReader>

using namespace tessarin;

TEST(AppIconTest, RawValuesRoundTripInDeclarationOrder)
{
    const QList<AppIcon> all = AppIcons::allCases();
    // A new icon changes this count, and also the last case checked below if it is added at the
    // end.
    ASSERT_EQ(all.size(), 102);
    for (const AppIcon icon : all)
        EXPECT_EQ(AppIcons::fromRawValue(AppIcons::rawValue(icon)), icon);
    EXPECT_EQ(AppIcons::rawValue(AppIcon::zoomIn), QStringLiteral("zoom-in"));
    EXPECT_EQ(AppIcons::rawValue(AppIcon::arrowUpRight), QStringLiteral("arrow-up-right"));
    EXPECT_EQ(AppIcons::rawValue(AppIcon::textbox), QStringLiteral("textbox"));
    // Raw values are hyphenated, so the spelling of the enumerator finds nothing.
    EXPECT_EQ(AppIcons::fromRawValue(QStringLiteral("zoomIn")), std::nullopt);
    EXPECT_EQ(all.last(), AppIcon::micSlash);
}

TEST(AppIconTest, EveryGlyphHasOneToFiveElementsAndDrawsSomething)
{
    int filled = 0;
    for (const AppIcon icon : AppIcons::allCases()) {
        for (const auto variant : {AppIconVariant::outline, AppIconVariant::filled}) {
            const IconGlyph& glyph = AppIcons::glyph(icon, variant);
            EXPECT_GE(glyph.elements.size(), 1) << AppIcons::rawValue(icon).toStdString();
            EXPECT_LE(glyph.elements.size(), 5) << AppIcons::rawValue(icon).toStdString();
            const QRectF box = IconMetrics::bounds(glyph);
            EXPECT_GT(box.width() * box.height(), 4.0) << AppIcons::rawValue(icon).toStdString();
            // Glyphs are drawn on a 24 by 24 grid, and their bounds may reach one unit past it on
            // a side.
            EXPECT_TRUE(QRectF(0, 0, 24, 24).adjusted(-1, -1, 1, 1).contains(box)) << AppIcons::rawValue(icon).toStdString();
        }
        filled += AppIcons::hasFilledGlyph(icon);
    }
    EXPECT_EQ(filled, 14);
    // Compares addresses: an icon without a filled form hands back the very same outline object,
    // not a copy.
    EXPECT_EQ(&AppIcons::filledGlyph(AppIcon::search), &AppIcons::outlineGlyph(AppIcon::search));
    EXPECT_NE(&AppIcons::filledGlyph(AppIcon::chat), &AppIcons::outlineGlyph(AppIcon::chat));
}

TEST(AppIconTest, OpticalScaleAndCentre)
{
    // The scale brings a glyph's extent to 18 units: 18 / 16 = 1.125 and 18 / 24 = 0.75. For 13
    // the quotient of 1.38 is capped at 1.3, while a glyph as small as 11 is left at 1.0 instead
    // of being enlarged.
    EXPECT_DOUBLE_EQ(IconMetrics::scaleForExtent(16), 1.125);
    EXPECT_DOUBLE_EQ(IconMetrics::scaleForExtent(24), 0.75);
    EXPECT_DOUBLE_EQ(IconMetrics::scaleForExtent(13), 1.3);
    EXPECT_DOUBLE_EQ(IconMetrics::scaleForExtent(11), 1.0);
    // Three lines from x 4 to 20 with round caps: bounds (3.3, 6.3)–(20.7, 17.7).
    const IconMetrics::Metrics more = IconMetrics::metrics(AppIcons::outlineGlyph(AppIcon::more));
    // The wider side counts: 20.7 - 3.3 = 17.4 across against 11.4 down.
    EXPECT_NEAR(more.scale, 18.0 / 17.4, 1e-3);
    EXPECT_NEAR(more.center.x(), 12, 1e-3);
    EXPECT_NEAR(more.center.y(), 12, 1e-3);
    // An empty glyph has no extent to divide by and gets the default metrics.
    const IconMetrics::Metrics none = IconMetrics::metrics(IconGlyph{});
    EXPECT_EQ(none, IconMetrics::Metrics());
    // The stroke grows with the drawn size, so doubling 24 to 48 doubles 1.4 to 2.8.
    EXPECT_DOUBLE_EQ(AppIconView::strokeWidth(24, 1), 1.4);
    EXPECT_DOUBLE_EQ(AppIconView::strokeWidth(48, 1), 2.8);
}

TEST(AppIconTest, DrawingCentresTheGlyphInANonSquareRect)
{
    QImage image(60, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before pixels
        // are read.
        QPainter painter(&image);
        AppIconView::paint(painter, QRectF(0, 0, 60, 30), AppIcon::circle, AppIconVariant::outline, Qt::black);
    }
    // The circle's ink lies around the centre column, never near the left or right edges.
    int minX = 60, maxX = 0;
    // Finds the leftmost and rightmost columns with ink. Pixels at half opacity or less are passed
    // over, which keeps the soft edge of the stroke out of the measurement.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    // Columns run from 0 to 59, so their middle is 29.5. The width is held to 30, the shorter side
    // of the rectangle, so the glyph may not be stretched to fill the longer one.
    EXPECT_NEAR((minX + maxX) / 2.0, 29.5, 1.0);
    EXPECT_LE(maxX - minX, 30);
}

TEST(AppIconTest, ImageCacheReturnsTheSameImageForTheSameKey)
{
    AppIconImageCache& cache = AppIconImageCache::shared();
    const QImage a = cache.image(AppIcon::gear, AppIconVariant::outline, 15);
    const QImage b = cache.image(AppIcon::gear, AppIconVariant::outline, 15);
    // Copies of one QImage share a cache key, while an image drawn anew gets another even if its
    // pixels are equal. Equal keys therefore mean the second call did not draw again.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_NE(cache.image(AppIcon::gear, AppIconVariant::outline, 16).cacheKey(), a.cacheKey());
}

TEST(AppIconTest, TheApplicationIconIsTheShieldInWhiteOnTheBrandGreenAsPictureAndAsSVG)
{
    const QColor green = DesignTokens::accent().light;
    for (const int size : {16, 48, 256}) {
        const QImage image = ApplicationIcon::image(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corner, size " << size;
        // The middle of the top edge lies clear of the rounded corners and the mark, so it must be
        // the plain background colour.
        EXPECT_EQ(image.pixel(size / 2, 1), green.rgb()) << size;
        int white = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                white += qGray(image.pixel(x, y)) > 200;
        // At least about two percent of the area must be light: more than 5 pixels at size 16 and
        // more than 1310 at size 256.
        EXPECT_GT(white, size * size / 50) << size; // the mark's strokes, light on the green
    }

    QXmlStreamReader svg(ApplicationIcon::svg());
    int rects = 0, strokes = 0;
    while (!svg.atEnd()) {
        if (svg.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (svg.name() == QStringLiteral("rect")) {
            ++rects;
            EXPECT_EQ(svg.attributes().value(QStringLiteral("fill")).toString(), green.name());
        } else if (svg.name() == QStringLiteral("path")) {
            ++strokes;
            EXPECT_EQ(svg.attributes().value(QStringLiteral("stroke")).toString(), QStringLiteral("#ffffff"));
            // Path data has to begin with a move command to be valid.
            EXPECT_TRUE(svg.attributes().value(QStringLiteral("d")).startsWith(QLatin1Char('M')));
        }
    }
    // The reader also counts as at its end after an error, so malformed SVG would leave the loop
    // quietly without this check.
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_EQ(rects, 1);
    // One path per glyph element, so the SVG may neither drop nor merge any part of the shield.
    EXPECT_EQ(strokes, AppIcons::glyph(AppIcon::lockShield, AppIconVariant::outline).elements.size());
}
