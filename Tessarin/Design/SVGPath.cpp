/*
 * Reads SVG path text in one forward pass and builds a painter path from it. The parser keeps the
 * current point, the start of the subpath and the last cubic control point, while a cursor
 * supplies numbers and flags from a single shared read position. A command with an unreadable
 * argument adds nothing and ends the pass. Arcs are converted to cubic curves, using signed vector
 * angles to find where they start and how far they turn.
 */
#include "Tessarin/Design/SVGPath.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tessarin::SVGPath {

namespace {

// Keeps a reference to the text, so the string must outlive the cursor.
class Cursor {
public:
    explicit Cursor(const QString& text) : m_text(text) {}

    bool atEnd() const { return m_index >= m_text.size(); }
    // Past the end this is a null character, which matches no digit, sign or command, so
    // comparisons need no bounds check of their own.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_index); }
    void advance() { ++m_index; }

    void skipSeparators()
    {
        while (!atEnd() && (peek() == QLatin1Char(',') || peek().isSpace()))
            ++m_index;
    }

    // Takes the longest run that forms a number, so packed data splits without separators: "10-5"
    // reads as 10 and −5, "1.5.5" as 1.5 and .5. On failure the position returns to the start of
    // the number, after any separators.
    std::optional<double> number()
    {
        skipSeparators();
        const qsizetype start = m_index;
        const auto isDigit = [this] { return !atEnd() && peek() >= QLatin1Char('0') && peek() <= QLatin1Char('9'); };
        if (!atEnd() && (peek() == QLatin1Char('+') || peek() == QLatin1Char('-')))
            ++m_index;
        while (isDigit())
            ++m_index;
        if (!atEnd() && peek() == QLatin1Char('.')) {
            ++m_index;
            while (isDigit())
                ++m_index;
        }
        if (!atEnd() && (peek() == QLatin1Char('e') || peek() == QLatin1Char('E'))) {
            const qsizetype mark = m_index;
            ++m_index;
            if (!atEnd() && (peek() == QLatin1Char('+') || peek() == QLatin1Char('-')))
                ++m_index;
            if (isDigit()) {
                while (isDigit())
                    ++m_index;
            } else {
                // An "e" without digits is not an exponent: "3em" yields 3 and leaves the "e"
                // unread.
                m_index = mark;
            }
        }
        bool ok = false;
        const double value = m_text.mid(start, m_index - start).toDouble(&ok);
        if (m_index == start || !ok) {
            m_index = start;
            return std::nullopt;
        }
        return value;
    }

    // Takes a single 0 or 1 digit, because arc flags may be packed against what follows: "0110" is
    // flag 0, flag 1, then the number 10. Other text is read as a number, with nonzero meaning
    // true.
    std::optional<bool> flag()
    {
        skipSeparators();
        if (peek() == QLatin1Char('0') || peek() == QLatin1Char('1')) {
            const bool value = peek() == QLatin1Char('1');
            ++m_index;
            return value;
        }
        const auto value = number();
        if (!value)
            return std::nullopt;
        return *value != 0;
    }

private:
    const QString& m_text;
    qsizetype m_index = 0;
};

bool isCommand(QChar c)
{
    // The range check comes before narrowing to char; without it U+014D would shrink to 0x4D and
    // pass for "M".
    return c.unicode() < 128 && QByteArrayView("MmLlHhVvCcSsAaZz").contains(char(c.unicode()));
}

QPointF finite(QPointF p)
{
    // Overflowing numbers must not reach the painter as infinities.
    return {std::isfinite(p.x()) ? p.x() : 0.0, std::isfinite(p.y()) ? p.y() : 0.0};
}

// Converts the arc from its end points to a centre, a start angle and a swept angle, then draws it
// as cubics. A zero radius gives a straight line, and equal end points draw nothing.
void arcTo(QPainterPath& path, QPointF p1, double rx, double ry, double rotation, bool largeArc, bool sweep, QPointF p2)
{
    if (rx == 0 || ry == 0) {
        path.lineTo(p2);
        return;
    }
    if (p1 == p2)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    const double phi = rotation * M_PI / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (p1.x() - p2.x()) / 2, dy = (p1.y() - p2.y()) / 2;
    // Half the chord, turned by −phi so that the ellipse's axes line up with x and y.
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = cosPhi * dy - sinPhi * dx;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Radii too short to span the chord grow in proportion until they just do: radius 1 over a
    // chord of 10 gives lambda 25, so the radius becomes 5.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double q = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double c = 0;
    if (q != 0) {
        // Two centres fit, and the flags pick one by the sign of c. With radii 5 from (0,0) to
        // (6,0), c is 4/3: differing flags put the centre at (3,4), equal flags at (3,−4). The max
        // keeps a rounding error below zero out of the square root.
        c = std::sqrt(std::max(0.0, rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1) / q);
        if (largeArc == sweep)
            c = -c;
    }
    const double cx1 = c * rx * y1 / ry, cy1 = -c * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (p1.x() + p2.x()) / 2;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (p1.y() + p2.y()) / 2;
    // u and v point from the centre to the two ends, scaled so that the ellipse becomes a unit
    // circle.
    const QPointF u((x1 - cx1) / rx, (y1 - cy1) / ry);
    const QPointF v((-x1 - cx1) / rx, (-y1 - cy1) / ry);
    const double theta1 = vectorAngle({1, 0}, u);
    double delta = vectorAngle(u, v);
    // The angle between the vectors ignores the requested direction, so a full turn is added or
    // taken off when its sign disagrees with sweep: π/2 without sweep becomes −3π/2.
    if (!sweep && delta > 0)
        delta -= 2 * M_PI;
    else if (sweep && delta < 0)
        delta += 2 * M_PI;
    // Must come before the segment count, since a non-finite angle has no valid conversion to int.
    if (!std::isfinite(delta) || !std::isfinite(theta1)) {
        path.lineTo(p2);
        return;
    }
    // At most a quarter turn per cubic: a sweep of 1.29 radians takes one piece, 5.00 takes four.
    const int n = std::max(1, int(std::ceil(std::abs(delta) / (M_PI / 2))));
    const double step = delta / n;
    // Handle length for a unit circle piece of this angle; a quarter turn gives about 0.552. It
    // carries the sign of step, so handles also point the right way on negative sweeps.
    const double t = 4.0 / 3.0 * std::tan(step / 4);
    const auto map = [&](double ux, double uy) {
        return QPointF(cx + rx * cosPhi * ux - ry * sinPhi * uy, cy + rx * sinPhi * ux + ry * cosPhi * uy);
    };
    for (int k = 0; k < n; ++k) {
        const double a = theta1 + k * step, b = a + step;
        const QPointF c1 = map(std::cos(a) - t * std::sin(a), std::sin(a) + t * std::cos(a));
        const QPointF c2 = map(std::cos(b) + t * std::sin(b), std::sin(b) - t * std::cos(b));
        // The last piece ends exactly on p2, so rounding leaves no gap before the next segment.
        const QPointF end = k == n - 1 ? p2 : map(std::cos(b), std::sin(b));
        path.cubicTo(c1, c2, end);
    }
}

} // namespace

double vectorAngle(QPointF u, QPointF v)
{
    const double m = std::hypot(u.x(), u.y()) * std::hypot(v.x(), v.y());
    // Written as a negation so that a NaN length also returns 0.
    if (!(m > 0))
        return 0;
    // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp. The cross
    // product supplies the sign: from (1,0), (0,1) is +π/2 and (0,−1) is −π/2.
    const double angle = std::acos(std::clamp((u.x() * v.x() + u.y() * v.y()) / m, -1.0, 1.0));
    return u.x() * v.y() < u.y() * v.x() ? -angle : angle;
}

QPainterPath parse(const QString& data)
{
    QPainterPath path;
    Cursor cursor(data);
    QPointF current, subpathStart, lastControl;
    bool previousCubic = false;
    QChar command;

    // Each pass consumes a command letter or its numbers, or leaves the loop, so the loop always
    // ends.
    while (true) {
        cursor.skipSeparators();
        if (cursor.atEnd())
            break;
        if (isCommand(cursor.peek())) {
            command = cursor.peek();
            cursor.advance();
        } else if (command.isNull()) {
            // Numbers before a first command have nothing to apply to.
            break;
        } else if (command == QLatin1Char('M')) {
            // Further pairs after a move are lines: "M0 0 5 5" moves to (0,0), then draws to
            // (5,5).
            command = QLatin1Char('L');
        } else if (command == QLatin1Char('m')) {
            command = QLatin1Char('l');
        } else if (command.toUpper() == QLatin1Char('Z')) {
            break; // text after a close that is no command: nothing can repeat it
        }
        const bool relative = command.isLower();
        // The origin is fixed before the arguments are read, so all points of one relative curve
        // are measured from where that curve starts.
        const QPointF origin = relative ? current : QPointF();
        const auto point = [&]() -> std::optional<QPointF> {
            const auto x = cursor.number();
            if (!x)
                return std::nullopt;
            const auto y = cursor.number();
            if (!y)
                return std::nullopt;
            return finite(QPointF(*x, *y) + origin);
        };
        bool cubic = false;
        switch (command.toUpper().unicode()) {
        case 'M': {
            const auto p = point();
            if (!p)
                return path;
            path.moveTo(*p);
            current = subpathStart = *p;
            break;
        }
        case 'L': {
            const auto p = point();
            if (!p)
                return path;
            path.lineTo(*p);
            current = *p;
            break;
        }
        case 'H': {
            const auto x = cursor.number();
            if (!x)
                return path;
            // Only x takes the origin; y carries over. From (5,2), "h3" ends at (8,2).
            current = finite({*x + origin.x(), current.y()});
            path.lineTo(current);
            break;
        }
        case 'V': {
            const auto y = cursor.number();
            if (!y)
                return path;
            current = finite({current.x(), *y + origin.y()});
            path.lineTo(current);
            break;
        }
        case 'C': {
            const auto c1 = point();
            // Each read depends on the one before, so testing the last value covers them all.
            const auto c2 = c1 ? point() : std::nullopt;
            const auto p = c2 ? point() : std::nullopt;
            if (!p)
                return path;
            path.cubicTo(*c1, *c2, *p);
            lastControl = *c2;
            current = *p;
            cubic = true;
            break;
        }
        case 'S': {
            const auto c2 = point();
            const auto p = c2 ? point() : std::nullopt;
            if (!p)
                return path;
            // Mirrors the previous control point through the current one for a smooth join:
            // current (10,0) and control (8,3) give (12,−3). Without a curve just before, the
            // current point serves as the control.
            const QPointF c1 = previousCubic ? 2 * current - lastControl : current;
            path.cubicTo(c1, *c2, *p);
            lastControl = *c2;
            current = *p;
            cubic = true;
            break;
        }
        case 'A': {
            const auto rx = cursor.number();
            const auto ry = rx ? cursor.number() : std::nullopt;
            const auto rotation = ry ? cursor.number() : std::nullopt;
            const auto large = rotation ? cursor.flag() : std::nullopt;
            const auto sweep = large ? cursor.flag() : std::nullopt;
            const auto p = sweep ? point() : std::nullopt;
            if (!p)
                return path;
            if (std::isfinite(*rx) && std::isfinite(*ry) && std::isfinite(*rotation))
                arcTo(path, current, *rx, *ry, *rotation, *large, *sweep, *p);
            else
                path.lineTo(*p);
            current = *p;
            break;
        }
        case 'Z':
            path.closeSubpath();
            // A relative command after a close is measured from the subpath's start, not from the
            // last point drawn.
            current = subpathStart;
            break;
        default:
            return path;
        }
        previousCubic = cubic;
        if (!cubic)
            lastControl = QPointF();
    }
    return path;
}

} // namespace tessarin::SVGPath
