/*
 * Checks that IncrementalWrappedLayout, which lays a text out piece by piece, ends with the same
 * lines as a layout made in one go. Each sample text is laid out whole as the reference, then
 * again by steps, by depth, by a mix of both and by take(), and the results are compared line by
 * line. A second test compares pictures of a layout that is only partly done.
 */
#include "Tessarin/Design/IncrementalWrappedLayout.h"
#include "Tessarin/Design/Typography.h"
#include "tests/support/LaidOutText.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace tessarin;

namespace {

// The count is compared first, so lineAt(i) below is valid for both layouts. Positions are
// compared exactly, without a tolerance, as a rounding difference would add up over thousands of
// lines. A failed ASSERT leaves only this helper, and the calling test goes on.
void expectSameLines(const QTextLayout& laid, const QTextLayout& whole)
{
    ASSERT_EQ(laid.lineCount(), whole.lineCount());
    for (int i = 0; i < whole.lineCount(); ++i) {
        const QTextLine a = laid.lineAt(i), b = whole.lineAt(i);
        ASSERT_EQ(a.textStart(), b.textStart()) << "line " << i;
        ASSERT_EQ(a.textLength(), b.textLength()) << "line " << i;
        ASSERT_EQ(a.y(), b.y()) << "line " << i;
        ASSERT_EQ(a.height(), b.height()) << "line " << i;
    }
    EXPECT_EQ(laid.boundingRect(), whole.boundingRect());
}

QImage drawn(const QTextLayout& layout, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; without the fill two equal layouts could give different
    // pictures.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    layout.draw(&painter, QPointF(0, 0));
    return image;
}

struct Text {
    const char* name;
    QString text;
};

std::vector<Text> texts()
{
    // QTextLayout breaks a line at a line separator, while a line feed in its text would not start
    // a new one.
    const QChar br = QChar::LineSeparator;
    return {
        {"thousands of short lines", (QStringLiteral("行") + br).repeated(5000)},
        {"words over lines", (QStringLiteral("a few words that wrap across the line more than once") + br).repeated(200)},
        {"a long word", QString(10000, QLatin1Char('a'))},
        {"empty lines and a last break", (QString(3, br) + QStringLiteral("段落") + br).repeated(300)},
        {"emoji lines among others", (QString::fromUcs4(U"\U0001F600 \U0001F389") + br + QStringLiteral("text") + br).repeated(300)},
        {"right to left", (QString::fromUtf8("שלום עולם مرحبا") + br + QStringLiteral("left 12") + br).repeated(300)},
        {"empty", QString()},
    };
}

} // namespace

// Laid out in steps, to a depth a paint needs, or in any mix of both, a text takes the lines it
// takes laid out at once: no line is lost, laid twice or placed apart from the one before.
TEST(IncrementalWrappedLayoutTest, StepsGiveTheLinesOfTheWholeLayout)
{
    const QFont font = Typography::systemFont(15);
    const double width = 300;
    for (const Text& t : texts()) {
        SCOPED_TRACE(t.name);
        const std::unique_ptr<QTextLayout> whole = test::laidOutAtOnce(t.text, font, width);
        IncrementalWrappedLayout stepped(t.text, font, width);
        int steps = 0;
        // The cap turns a step that makes no progress into a failed assertion instead of a test
        // that never ends.
        while (!stepped.isComplete() && steps < 100'000) {
            stepped.layOutStep();
            ++steps;
        }
        ASSERT_TRUE(stepped.isComplete());
        expectSameLines(stepped.layout(), *whole);

        IncrementalWrappedLayout mixed(t.text, font, width);
        // The depths asked for are 0, 700, 1400 and so on. The extra step after each one means
        // that the next call starts from lines laid beyond the depth asked for, and the loop moves
        // on even at depth 0.
        for (double bottom = 0; !mixed.isComplete(); bottom += 700) {
            mixed.layOutTo(bottom);
            EXPECT_TRUE(mixed.isComplete() || mixed.laidOutHeight() >= bottom);
            mixed.layOutStep();
        }
        expectSameLines(mixed.layout(), *whole);
        // Nothing is laid out before take() here, so it has to finish the whole text itself.
        expectSameLines(*IncrementalWrappedLayout(t.text, font, width).take(), *whole);
    }
}

// The lines laid out so far draw what the whole layout draws in their room; a long text is not
// laid out whole in one step.
TEST(IncrementalWrappedLayoutTest, ThePartLaidOutDrawsAsTheWhole)
{
    const QFont font = Typography::systemFont(15);
    const double width = 300;
    const QSize room(320, 600);
    for (const Text& t : texts()) {
        // Shorter texts could fit into the first part laid out, which would make the checks for an
        // unfinished layout wrong. The texts of 1800 and 3300 units and the empty one are skipped.
        if (t.text.size() < 5000)
            continue;
        SCOPED_TRACE(t.name);
        IncrementalWrappedLayout laid(t.text, font, width);
        laid.layOutTo(room.height());
        EXPECT_FALSE(laid.isComplete());
        EXPECT_LT(laid.laidOutLength(), t.text.size());
        // The pictures can match although one layout is unfinished, since the lines it lacks start
        // below the 600 points drawn.
        EXPECT_EQ(drawn(laid.layout(), room), drawn(*test::laidOutAtOnce(t.text, font, width), room));
    }
}
