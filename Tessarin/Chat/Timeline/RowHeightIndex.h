#pragma once

#include <cstddef>
#include <vector>

namespace tessarin {

// Row heights in a prefix-sum tree (Fenwick), so the top of a row, the row at a position and
// a change of one height each cost O(log n).
class RowHeightIndex {
public:
    void assign(std::vector<double> heights);
    void set(int row, double height);
    int count() const { return int(m_heights.size()); }
    double height(int row) const { return m_heights[size_t(row)]; }
    // Sum of the heights of the rows before `row` (row may equal count()).
    double top(int row) const;
    double total() const { return top(count()); }
    // The row that covers y (the last row for y at or past the end); -1 when empty.
    int rowAt(double y) const;

private:
    std::vector<double> m_heights;
    std::vector<double> m_tree; // 1-based
    int m_highBit = 0;
};

} // namespace tessarin
