#include "Tessarin/Design/EmojiStandIns.h"
#include "Tessarin/Design/Typography.h"
#include "tests/support/DrawnAlike.h"
#include "tests/support/LaidOutText.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace tessarin;

namespace {

struct Case {
    const char* what;
    QString text;
};

std::vector<Case> cases()
{
    return {
        {"a run of one emoji", QString::fromUcs4(U"\U0001F600").repeated(300)},
        {"emoji among words and ideographs", QString::fromUtf8("周末去爬山吗 😀 Let's go 🎉🎉 好的, Tom🐱Jerry ").repeated(12)},
        // Kept by Qt: sequences (a flag, a family, a toned hand, a presentation selector) and
        // the emoji outside the emoji planes.
        {"sequences beside single emoji",
         QString::fromUtf8("🇨🇳👨‍👩‍👧😀👍🏽🎉🏳️😀❤️⛰️ ").repeated(20)},
    };
}

std::unique_ptr<QTextLayout> laidOut(const QString& text, const QFont& font, double width, bool standIns)
{
    return test::laidOutAtOnce(text, font, width, [&](QTextLayout& layout) {
        if (standIns)
            layOutEmojiAsStandIns(layout);
    });
}

QImage drawn(const QTextLayout& layout, bool standIns, double pixelRatio)
{
    QImage image(QSize(320, 200) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    const QPointF at(4.5, 2.25);
    const QRectF room(0, 0, 320, 200);
    layout.draw(&painter, at, {}, room);
    if (standIns)
        drawStandInEmoji(painter, at, layout, room);
    return image;
}

} // namespace

// Laid out with stand-ins, a text breaks into the same lines of the same heights and widths and
// draws the same picture as laid out by Qt, in a plain font and a bold one, on screens of one and
// two device pixels a pixel.
TEST(EmojiStandInsTest, ATextLaidOutWithStandInsIsLaidOutAndDrawnAsQtDoes)
{
    for (const QFont& font : {Typography::systemFont(15), Typography::systemFont(13, QFont::Bold)}) {
        for (const Case& c : cases()) {
            for (const double width : {40.0, 151.5, 301.0}) {
                SCOPED_TRACE(::testing::Message() << c.what << " at " << width << ", " << font.pixelSize() << " px");
                const auto byQt = laidOut(c.text, font, width, false);
                const auto withStandIns = laidOut(c.text, font, width, true);
                EXPECT_NE(withStandIns->text(), c.text) << "nothing stood in";
                ASSERT_EQ(withStandIns->lineCount(), byQt->lineCount());
                for (int i = 0; i < byQt->lineCount(); ++i) {
                    const QTextLine a = withStandIns->lineAt(i), b = byQt->lineAt(i);
                    ASSERT_EQ(a.textStart(), b.textStart()) << "line " << i;
                    ASSERT_EQ(a.textLength(), b.textLength()) << "line " << i;
                    EXPECT_NEAR(a.height(), b.height(), 1.0 / 64) << "line " << i;
                    EXPECT_NEAR(a.naturalTextWidth(), b.naturalTextWidth(), 1.0 / 16) << "line " << i;
                }
                // On a screen of twice the pixels too, where a picture is drawn scaled.
                for (const double pixelRatio : {1.0, 2.0}) {
                    const QImage expected = drawn(*byQt, false, pixelRatio);
                    EXPECT_TRUE(test::drawnAlike(drawn(*withStandIns, true, pixelRatio), expected))
                        << "at " << pixelRatio << " device pixels a pixel";
                }
                EXPECT_EQ(withoutStandIns(withStandIns->text()), c.text);
            }
        }
    }
}

// What keeps its emoji: a text that runs right to left in part (a stand-in would turn the
// order of its neighbours), and an emoji under a format of the caller's.
TEST(EmojiStandInsTest, EmojiStayWhereAStandInWouldChangeTheLine)
{
    const QFont font = Typography::systemFont(15);
    const QString mixed = QString::fromUtf8("שלום 😀 עולם");
    QTextLayout rightToLeft(mixed, font);
    layOutEmojiAsStandIns(rightToLeft);
    EXPECT_EQ(rightToLeft.text(), mixed);

    const QString text = QString::fromUtf8("a😀b😀");
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextLayout marked(text, font);
    layOutEmojiAsStandIns(marked, {{1, 2, bold}});
    EXPECT_EQ(marked.text().mid(0, 4), text.mid(0, 4)) << "the marked emoji stood in";
    EXPECT_NE(marked.text().mid(4), text.mid(4)) << "the unmarked emoji kept";
    EXPECT_EQ(marked.formats().back().format.fontWeight(), QFont::Bold);
}
