#pragma once

#include <cstddef>
#include <vector>

namespace tessarin {

// Row heights in a prefix-sum tree (Fenwick), so the top of a row, the row at a position and
// a change of one height each cost O(log n). The tree keeps free cells of height zero before
// and after the rows, so rows put in front or after cost only themselves (amortised): a page
// joined at the top of a long list must not rebuild the whole tree.
class RowHeightIndex {
public:
    void assign(std::vector<double> heights);
    void set(int row, double height);
    // `heights` become the first (prepend) or last (append) rows, in their order.
    void prepend(const std::vector<double>& heights);
    void append(const std::vector<double>& heights);
    void removeFront(int rows);
    void removeBack(int rows);
    int count() const { return m_count; }
    double height(int row) const { return m_heights[size_t(m_base + row)]; }
    // Sum of the heights of the rows before `row` (row may equal count()).
    double top(int row) const { return prefix(size_t(m_base + row)); }
    double total() const { return top(count()); }
    // The row that covers y (the last row for y at or past the end); -1 when empty.
    int rowAt(double y) const;
    // Changes at every change of a height or of the rows.
    unsigned long long revision() const { return m_revision; }

private:
    double prefix(size_t cells) const;
    void add(size_t slot, double delta);
    // Lays the rows out again with `front` and `back` free cells around them.
    void rebuild(size_t front, size_t back);

    std::vector<double> m_heights; // per slot; zero outside [m_base, m_base + m_count)
    std::vector<double> m_tree;    // 1-based over the cells
    int m_base = 0;
    int m_count = 0;
    size_t m_highBit = 0;
    unsigned long long m_revision = 0;
};

} // namespace tessarin
