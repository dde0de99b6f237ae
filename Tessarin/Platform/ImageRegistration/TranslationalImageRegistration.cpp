#include "Tessarin/Platform/ImageRegistration/TranslationalImageRegistration.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace tessarin {

namespace {

using Complex = std::complex<double>;

int nextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// The factors of a transform of size n: e^(∓2πik/n) for k below n/2.
std::vector<Complex> twiddles(size_t n, bool inverse)
{
    std::vector<Complex> factors(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        const double angle = 2 * std::numbers::pi * double(k) / double(n) * (inverse ? 1 : -1);
        factors[k] = Complex(std::cos(angle), std::sin(angle));
    }
    return factors;
}

// In-place radix-2 transform; the inverse does not scale.
void transform(std::vector<Complex>& values, const std::vector<Complex>& factors)
{
    const size_t n = values.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const size_t half = length / 2;
        const size_t stride = n / length;
        for (size_t start = 0; start < n; start += length) {
            for (size_t k = 0; k < half; ++k) {
                // Written out: the library's complex product checks for infinities on every call.
                const Complex a = values[start + k];
                const Complex c = values[start + k + half];
                const Complex w = factors[k * stride];
                const Complex b(c.real() * w.real() - c.imag() * w.imag(), c.real() * w.imag() + c.imag() * w.real());
                values[start + k] = a + b;
                values[start + k + half] = a - b;
            }
        }
    }
}

// Rows, then columns, of a row-major grid.
void transform2D(std::vector<Complex>& grid, int columns, int rows, bool inverse)
{
    const std::vector<Complex> rowFactors = twiddles(size_t(columns), inverse);
    const std::vector<Complex> columnFactors = twiddles(size_t(rows), inverse);
    std::vector<Complex> line(static_cast<size_t>(columns));
    for (int y = 0; y < rows; ++y) {
        std::copy_n(grid.begin() + qsizetype(y) * columns, columns, line.begin());
        transform(line, rowFactors);
        std::copy_n(line.begin(), columns, grid.begin() + qsizetype(y) * columns);
    }
    line.resize(size_t(rows));
    for (int x = 0; x < columns; ++x) {
        for (int y = 0; y < rows; ++y)
            line[size_t(y)] = grid[size_t(y) * columns + x];
        transform(line, columnFactors);
        for (int y = 0; y < rows; ++y)
            grid[size_t(y) * columns + x] = line[size_t(y)];
    }
}

// 1 in the middle, falling to 0 over the outer tenth at each end: the picture's own edges, not
// the padding around it, then carry no weight.
double taper(int i, int n)
{
    if (n < 3)
        return 1;
    const double t = double(i) / double(n - 1);
    constexpr double edge = 0.1;
    if (t < edge)
        return 0.5 - 0.5 * std::cos(std::numbers::pi * t / edge);
    if (t > 1 - edge)
        return 0.5 - 0.5 * std::cos(std::numbers::pi * (1 - t) / edge);
    return 1;
}

struct Reduced {
    int columns = 0;
    int rows = 0;
    std::vector<double> grey;
};

// Block averages of the grey values, blocks of `bx` × `by` pixels; a remainder is left out.
Reduced reduce(const QImage& source, int bx, int by)
{
    QImage image = source;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Reduced reduced;
    reduced.columns = image.width() / bx;
    reduced.rows = image.height() / by;
    reduced.grey.assign(size_t(reduced.columns) * reduced.rows, 0);
    for (int y = 0; y < reduced.rows * by; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        double* target = reduced.grey.data() + size_t(y / by) * reduced.columns;
        for (int x = 0; x < reduced.columns * bx; ++x)
            target[x / bx] += qGray(line[x]);
    }
    const double area = double(bx) * by;
    for (double& value : reduced.grey)
        value /= area;
    return reduced;
}

// The reduced picture, mean removed and tapered, in the corner of a zero grid; nothing when it
// is flat.
std::optional<std::vector<Complex>> padded(const Reduced& reduced, int columns, int rows)
{
    double mean = 0;
    for (double value : reduced.grey)
        mean += value;
    mean /= double(reduced.grey.size());
    double spread = 0;
    for (double value : reduced.grey)
        spread += (value - mean) * (value - mean);
    if (spread / double(reduced.grey.size()) < 1e-6)
        return std::nullopt;
    std::vector<Complex> grid(size_t(columns) * rows);
    for (int y = 0; y < reduced.rows; ++y) {
        const double wy = taper(y, reduced.rows);
        for (int x = 0; x < reduced.columns; ++x)
            grid[size_t(y) * columns + x] =
                (reduced.grey[size_t(y) * reduced.columns + x] - mean) * wy * taper(x, reduced.columns);
    }
    return grid;
}

// The peak's position refined by a parabola through it and its two neighbours.
double refinedPeak(double before, double at, double after)
{
    const double curvature = before - 2 * at + after;
    if (std::abs(curvature) < 1e-12)
        return 0;
    return std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
}

} // namespace

std::optional<ImageTranslation> TranslationalImageRegistration::estimate(const QImage& reference, const QImage& moving)
{
    if (reference.isNull() || moving.isNull() || reference.size() != moving.size())
        return std::nullopt;
    const int bx = (reference.width() + maximumColumns - 1) / maximumColumns;
    const int by = (reference.height() + maximumRows - 1) / maximumRows;
    const Reduced a = reduce(reference, bx, by);
    const Reduced b = reduce(moving, bx, by);
    if (a.columns < 1 || a.rows < 1)
        return std::nullopt;
    // Rows padded to twice their number, so a shift of up to the whole height cannot wrap;
    // columns only to a power of two: a sideways shift that matters is a few pixels at most.
    const int columns = nextPowerOfTwo(a.columns);
    const int rows = nextPowerOfTwo(2 * a.rows);
    std::optional<std::vector<Complex>> first = padded(a, columns, rows);
    std::optional<std::vector<Complex>> second = padded(b, columns, rows);
    if (!first || !second)
        return std::nullopt;
    transform2D(*first, columns, rows, false);
    transform2D(*second, columns, rows, false);
    // The normalised cross-power spectrum: its inverse peaks at the shift.
    for (size_t i = 0; i < first->size(); ++i) {
        const Complex a = (*first)[i];
        const Complex b = (*second)[i];
        const Complex product(a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag());
        const double magnitude = std::sqrt(product.real() * product.real() + product.imag() * product.imag());
        (*first)[i] = magnitude > 1e-9 ? product / magnitude : Complex(0);
    }
    transform2D(*first, columns, rows, true);
    size_t best = 0;
    for (size_t i = 1; i < first->size(); ++i)
        if ((*first)[i].real() > (*first)[best].real())
            best = i;
    const int px = int(best % size_t(columns));
    const int py = int(best / size_t(columns));
    auto at = [&](int x, int y) {
        return (*first)[size_t((y + rows) % rows) * columns + size_t((x + columns) % columns)].real();
    };
    const double fx = px + refinedPeak(at(px - 1, py), at(px, py), at(px + 1, py));
    const double fy = py + refinedPeak(at(px, py - 1), at(px, py), at(px, py + 1));
    const double sx = fx > columns / 2.0 ? fx - columns : fx;
    const double sy = fy > rows / 2.0 ? fy - rows : fy;
    return ImageTranslation{sx * bx, sy * by};
}

} // namespace tessarin
