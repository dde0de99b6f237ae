#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappedLines.h"
#include "tests/support/DrawnAlike.h"
#include "tests/support/LongTexts.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace tessarin;

namespace {

QImage painted(const std::function<void(QPainter&)>& draw)
{
    QImage image(360, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    draw(painter);
    return image;
}

// The two drawings alike to the eye (see drawnAlike).
::testing::AssertionResult alike(const std::function<void(QPainter&)>& drawn,
                                 const std::function<void(QPainter&)>& expected)
{
    return test::drawnAlike(painted(drawn), painted(expected));
}

} // namespace

TEST(ShapedLineCacheTest, AKeptLineShowsWhatDrawingItsElidedTextShows)
{
    ShapedLineCache cache;
    auto cases = test::previewTexts();
    cases.push_back({"colour emoji", QString::fromUtf8("周末去爬山吗 ⛰️⛰️ 好的")});
    // "…" after an emoji takes the script, so the font, of the word before it.
    cases.push_back({"words and colour emoji", QString::fromUtf8("Tom 😀😀 Jerry 🎉 ").repeated(40)});
    for (const QFont& font : {Typography::systemFont(13), Typography::systemFont(15, QFont::Medium)}) {
        const QFontMetrics metrics(font);
        for (const test::NamedText& c : cases) {
            for (const int width : {1, 40, 150, 300}) {
                const QString elided = elidedLine(metrics, c.text, width);
                // In a box, drawText would stack the lines of a text holding line breaks.
                QString oneLine = c.text;
                oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
                const QString elidedOneLine = elidedLine(metrics, oneLine, width);
                const QRect box(6, 3, width, 19);
                const QPointF baseline(6, 25);
                for (int pass = 0; pass < 2; ++pass) {
                    EXPECT_TRUE(alike([&](QPainter& p) { cache.draw(p, font, c.text, width, baseline); },
                                      [&](QPainter& p) { p.setFont(font); p.drawText(baseline, elided); }))
                        << c.name << " at " << width << " on its baseline, pass " << pass;
                    // A right-to-left line is centred a fraction of a pixel apart from drawText's
                    // (one row of pixels at its foot): compared on its baseline only.
                    if (c.text.isRightToLeft())
                        continue;
                    for (const Qt::Alignment vertical : {Qt::AlignVCenter, Qt::AlignBottom}) {
                        EXPECT_TRUE(alike([&](QPainter& p) { cache.draw(p, font, oneLine, box, vertical); },
                                          [&](QPainter& p) {
                                              p.setFont(font);
                                              p.drawText(box, Qt::AlignLeft | vertical, elidedOneLine);
                                          }))
                            << c.name << " at " << width << " in a box, aligned " << int(vertical) << ", pass " << pass;
                    }
                }
            }
        }
    }
}

TEST(ShapedLineCacheTest, AKeptCentredLineShowsWhatDrawingItCentredShows)
{
    ShapedLineCache cache;
    // What avatars show: the first character of every long text, and a few short texts whole.
    std::vector<test::NamedText> cases;
    for (const test::NamedText& c : test::previewTexts()) {
        cases.push_back({c.name, Avatar::initial(c.text)});
        if (c.text.size() < 40 && !c.text.contains(QLatin1Char('\n')))
            cases.push_back(c);
    }
    cases.push_back({"colour emoji", QString::fromUtf8("⛰️")});
    cases.push_back({"an ampersand", QStringLiteral("&")});
    // What a member tile shows elided.
    cases.push_back({"a long name", QStringLiteral("超长的名字").repeated(12)});
    cases.push_back({"a name of emoji", QString::fromUcs4(U"\U0001F600").repeated(300)});
    for (const QFont& font : {Typography::systemFont(13), Typography::systemFont(17, QFont::Medium)}) {
        for (const test::NamedText& c : cases) {
            if (c.text.contains(QLatin1Char('\n')))
                continue;
            // Fractional, as an avatar's box is; the narrow one leaves longer texts standing out
            // on both sides.
            for (const QRectF& box : {QRectF(6.5, 2.25, 30, 30), QRectF(3, 4, 200, 19.5)}) {
                for (int pass = 0; pass < 2; ++pass) {
                    EXPECT_TRUE(alike([&](QPainter& p) { cache.drawCentred(p, font, c.text, box); },
                                      [&](QPainter& p) {
                                          p.setFont(font);
                                          p.drawText(box, Qt::AlignCenter, c.text);
                                      }))
                        << c.name << " in a box " << box.width() << " wide, pass " << pass;
                    EXPECT_TRUE(alike([&](QPainter& p) { cache.drawElidedCentred(p, font, c.text, box); },
                                      [&](QPainter& p) {
                                          p.setFont(font);
                                          const QString elided =
                                              QFontMetricsF(font).elidedText(c.text, Qt::ElideRight, box.width());
                                          p.drawText(box, Qt::AlignCenter, elided);
                                      }))
                        << c.name << " elided in a box " << box.width() << " wide, pass " << pass;
                }
            }
        }
    }
}

TEST(ShapedLineCacheTest, KeptLinesOfAWrappedTextShowWhatDrawingThemShows)
{
    ShapedLineCache cache;
    auto cases = test::previewTexts();
    cases.push_back({"colour emoji", QString::fromUcs4(U"\U0001F600\u2764\uFE0F\U0001F389").repeated(300)});
    for (const QFont& font : {Typography::systemFont(12), Typography::systemFont(14)}) {
        const int lineHeight = QFontMetrics(font).height();
        for (const test::NamedText& c : cases) {
            if (c.text.isRightToLeft())
                continue;
            for (const int width : {40, 300}) {
                const QStringList lines = wrappedLines(c.text, font, width, {.maxLines = 2, .trimLines = true});
                for (const QString& line : lines) {
                    // In a box, drawText would stack the parts of a line holding a line break.
                    const QString oneLine = withoutLineBreaks(line);
                    // As tall as the font's line, which an emoji stands out of, and taller.
                    for (const QRect& box : {QRect(6, 3, width, lineHeight), QRect(6, 3, width, 30)}) {
                        for (int pass = 0; pass < 2; ++pass) {
                            EXPECT_TRUE(alike([&](QPainter& p) { cache.drawWhole(p, font, line, box); },
                                              [&](QPainter& p) {
                                                  p.setFont(font);
                                                  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, oneLine);
                                              }))
                                << c.name << " at " << width << " in a box " << box.height() << " high, pass " << pass;
                        }
                    }
                    EXPECT_TRUE(alike([&](QPainter& p) { cache.drawWhole(p, font, line, QPointF(6, 25)); },
                                      [&](QPainter& p) {
                                          p.setFont(font);
                                          p.drawText(QPointF(6, 25), line);
                                      }))
                        << c.name << " at " << width << " on its baseline";
                }
            }
        }
    }
}

// Lines at fractional places and widths, as a card's rows below lines of a fractional height
// lie, show what drawText shows there.
TEST(ShapedLineCacheTest, KeptLinesInAFractionalBoxShowWhatDrawingThemThereShows)
{
    ShapedLineCache cache;
    auto cases = test::previewTexts();
    cases.push_back({"colour emoji", QString::fromUcs4(U"\U0001F600\u2764\uFE0F\U0001F389").repeated(300)});
    const QFont font = Typography::systemFont(11);
    const QFontMetricsF metrics(font);
    for (const test::NamedText& c : cases) {
        if (c.text.isRightToLeft())
            continue;
        const QString oneLine = withoutLineBreaks(c.text);
        for (const double width : {0.0, 37.4, 151.75, 300.0}) {
            const QRectF box(6, 3.35, width, metrics.lineSpacing());
            const QString elided = elidedLine(metrics, oneLine, width);
            const QString whole = linePreview(oneLine).left(60);
            for (int pass = 0; pass < 2; ++pass) {
                EXPECT_TRUE(alike([&](QPainter& p) { cache.draw(p, font, c.text, box); },
                                  [&](QPainter& p) {
                                      p.setFont(font);
                                      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, elided);
                                  }))
                    << c.name << " elided at " << width << ", pass " << pass;
                EXPECT_TRUE(alike([&](QPainter& p) { cache.drawWhole(p, font, whole, box); },
                                  [&](QPainter& p) {
                                      p.setFont(font);
                                      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, whole);
                                  }))
                    << c.name << " whole at " << width << ", pass " << pass;
            }
        }
    }
}

// A wrapped text kept for one text, font and box is never drawn for another: each case follows
// the last through the same cache, a taller box after a shorter one.
TEST(ShapedLineCacheTest, AKeptWrappedTextShowsWhatDrawingItWrappedShows)
{
    ShapedLineCache cache(8);
    auto cases = test::previewTexts();
    cases.push_back({"colour emoji", QString::fromUcs4(U"\U0001F600\u2764\uFE0F\U0001F389").repeated(300)});
    cases.push_back({"carriage returns and tabs", QStringLiteral("一\r二\t三\r\n四 five\tsix")});
    for (const QFont& font : {Typography::systemFont(11), Typography::systemFont(13, QFont::Medium)}) {
        const int lineSpacing = QFontMetrics(font).lineSpacing();
        for (const test::NamedText& c : cases) {
            // As a search hit cuts it before it wraps it.
            const QString text = linePreview(c.text);
            for (const int width : {40, 300}) {
                // One line, two, and room for all the lines the picture holds.
                for (const int height : {lineSpacing, 2 * lineSpacing, 36}) {
                    const QRect box(6, 2, width, height);
                    for (int pass = 0; pass < 2; ++pass) {
                        EXPECT_TRUE(alike([&](QPainter& p) { cache.drawWrapped(p, font, text, box); },
                                          [&](QPainter& p) {
                                              p.setFont(font);
                                              p.drawText(box, Qt::TextWordWrap, text);
                                          }))
                            << c.name << " at " << width << " in a box " << height << " high, pass " << pass;
                    }
                }
            }
        }
    }
}
