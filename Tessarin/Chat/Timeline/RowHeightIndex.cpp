#include "Tessarin/Chat/Timeline/RowHeightIndex.h"

namespace tessarin {

void RowHeightIndex::assign(std::vector<double> heights)
{
    m_heights = std::move(heights);
    const size_t n = m_heights.size();
    m_tree.assign(n + 1, 0.0);
    for (size_t i = 1; i <= n; ++i) {
        m_tree[i] += m_heights[i - 1];
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            m_tree[parent] += m_tree[i];
    }
    m_highBit = 1;
    while (size_t(m_highBit) * 2 <= n)
        m_highBit *= 2;
}

void RowHeightIndex::set(int row, double height)
{
    const double delta = height - m_heights[size_t(row)];
    m_heights[size_t(row)] = height;
    for (size_t i = size_t(row) + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

double RowHeightIndex::top(int row) const
{
    double sum = 0;
    for (size_t i = size_t(row); i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

int RowHeightIndex::rowAt(double y) const
{
    const int n = count();
    if (n == 0)
        return -1;
    if (y < 0)
        return 0;
    // Largest prefix whose sum stays at or below y: that many rows end above y.
    size_t position = 0;
    double remaining = y;
    for (size_t step = size_t(m_highBit); step > 0; step >>= 1) {
        const size_t next = position + step;
        if (next <= size_t(n) && m_tree[next] <= remaining) {
            position = next;
            remaining -= m_tree[next];
        }
    }
    return std::min(int(position), n - 1);
}

} // namespace tessarin
