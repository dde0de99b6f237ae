#include "Tessarin/Design/SVGPath.h"

#include <gtest/gtest.h>

#include <QtMath>

using namespace tessarin;

namespace {
struct Segment {
    QPainterPath::ElementType type;
    double x, y;
};
std::vector<Segment> segments(const QPainterPath& path)
{
    std::vector<Segment> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        out.push_back({e.type, e.x, e.y});
    }
    return out;
}
int curves(const QPainterPath& path)
{
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        n += path.elementAt(i).type == QPainterPath::CurveToElement;
    return n;
}
} // namespace

TEST(SVGPathTest, ImplicitLineTosAndRelativeCommands)
{
    const auto a = segments(SVGPath::parse(QStringLiteral("M10 10 20 20 30 10")));
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[1].type, QPainterPath::LineToElement);
    EXPECT_DOUBLE_EQ(a[2].x, 30);
    const auto b = segments(SVGPath::parse(QStringLiteral("m5 5 l5 0")));
    ASSERT_EQ(b.size(), 2u);
    EXPECT_DOUBLE_EQ(b[0].x, 5);
    EXPECT_DOUBLE_EQ(b[1].x, 10);
    EXPECT_DOUBLE_EQ(b[1].y, 5);
    const auto h = segments(SVGPath::parse(QStringLiteral("M1 1h4v3H0V0z")));
    ASSERT_EQ(h.size(), 6u);
    EXPECT_DOUBLE_EQ(h[1].x, 5);
    EXPECT_DOUBLE_EQ(h[2].y, 4);
    EXPECT_DOUBLE_EQ(h[3].x, 0);
}

TEST(SVGPathTest, NumberGrammar)
{
    // "1.5.5" reads 1.5 and .5; "1-2" reads 1 and -2; a leading point and an exponent.
    const auto a = segments(SVGPath::parse(QStringLiteral("M1.5.5L1-2L+.5 1e1")));
    ASSERT_EQ(a.size(), 3u);
    EXPECT_DOUBLE_EQ(a[0].x, 1.5);
    EXPECT_DOUBLE_EQ(a[0].y, 0.5);
    EXPECT_DOUBLE_EQ(a[1].y, -2);
    EXPECT_DOUBLE_EQ(a[2].x, 0.5);
    EXPECT_DOUBLE_EQ(a[2].y, 10);
    // An "e" without digits ends the number; the command then fails and parsing stops.
    const auto e = segments(SVGPath::parse(QStringLiteral("M0 0L1e 5")));
    EXPECT_EQ(e.size(), 1u);
    const auto x = segments(SVGPath::parse(QStringLiteral("M0 0 L10 x")));
    EXPECT_EQ(x.size(), 1u);
    EXPECT_TRUE(SVGPath::parse(QString()).isEmpty());
    EXPECT_TRUE(SVGPath::parse(QStringLiteral("10 10")).isEmpty());
    // Text after a close that is no command ends parsing instead of repeating the close.
    EXPECT_EQ(SVGPath::parse(QStringLiteral("M0 0L1 1Z5")).elementCount(), 3); // move, line, closing line
    // Overflowing numbers do not reach the path as infinities.
    const QPainterPath big = SVGPath::parse(QStringLiteral("M0 0L1e999 1"));
    for (int i = 0; i < big.elementCount(); ++i)
        EXPECT_TRUE(std::isfinite(big.elementAt(i).x));
}

TEST(SVGPathTest, SmoothCurveReflectsTheLastControlPoint)
{
    const QPainterPath p = SVGPath::parse(QStringLiteral("M0 0 C0 10 10 10 10 0 S20 -10 20 0"));
    ASSERT_EQ(p.elementCount(), 7);
    EXPECT_DOUBLE_EQ(p.elementAt(4).x, 10);
    EXPECT_DOUBLE_EQ(p.elementAt(4).y, -10);
    const QPainterPath afterLine = SVGPath::parse(QStringLiteral("M0 0 L10 0 S20 -10 20 0"));
    EXPECT_DOUBLE_EQ(afterLine.elementAt(2).x, 10);
    EXPECT_DOUBLE_EQ(afterLine.elementAt(2).y, 0);
}

TEST(SVGPathTest, Arcs)
{
    EXPECT_EQ(curves(SVGPath::parse(QStringLiteral("M0 0 A 5 5 0 0 1 10 0"))), 2);
    const QPainterPath half = SVGPath::parse(QStringLiteral("M0 0 A 5 5 0 0 1 10 0"));
    EXPECT_NEAR(half.boundingRect().height(), 5, 0.05);
    EXPECT_DOUBLE_EQ(half.currentPosition().x(), 10);
    // Zero radius is a line; an arc to the current point draws nothing.
    EXPECT_EQ(segments(SVGPath::parse(QStringLiteral("M0 0 A0 5 0 0 1 10 0")))[1].type, QPainterPath::LineToElement);
    EXPECT_EQ(SVGPath::parse(QStringLiteral("M3 3 A5 5 0 0 1 3 3")).elementCount(), 1);
    // Radii too small are scaled up until the arc just reaches the end point: a half circle.
    const QPainterPath scaled = SVGPath::parse(QStringLiteral("M0 0 A1 1 0 0 1 10 0"));
    EXPECT_NEAR(scaled.boundingRect().height(), 5, 0.05);
    // Flags may be written without separators.
    EXPECT_EQ(curves(SVGPath::parse(QStringLiteral("M0 0a5 5 0 0110 0"))), 2);
    // The ring of the chat icon closes where it started.
    const QPainterPath chat = SVGPath::parse(QStringLiteral(
        "M7 4h10a4 4 0 0 1 4 4v6a4 4 0 0 1-4 4h-5l-4.5 3.2V18H7a4 4 0 0 1-4-4V8a4 4 0 0 1 4-4z"));
    EXPECT_NEAR(chat.boundingRect().left(), 3, 1e-9);
    EXPECT_NEAR(chat.boundingRect().right(), 21, 1e-9);
    EXPECT_NEAR(chat.boundingRect().bottom(), 21.2, 1e-9);
    EXPECT_NEAR(SVGPath::vectorAngle({1, 0}, {0, 1}), M_PI / 2, 1e-12);
    EXPECT_NEAR(SVGPath::vectorAngle({1, 0}, {0, -1}), -M_PI / 2, 1e-12);
    EXPECT_EQ(SVGPath::vectorAngle({0, 0}, {0, 1}), 0);
}
