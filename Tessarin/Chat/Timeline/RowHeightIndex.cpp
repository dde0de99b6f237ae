/*
 * Keeps row heights in an array of slots with a Fenwick tree of partial sums over the same slots.
 * Changes of single heights go through set, which writes the slot and sends the difference up the
 * tree; only assign and rebuild lay the slots out anew. Free slots weigh zero, so a sum from slot
 * 0 equals the sum from the first row. Row arguments of set must lie within the current rows.
 */
#include "Tessarin/Chat/Timeline/RowHeightIndex.h"

#include <algorithm>

namespace tessarin {

namespace {
constexpr size_t minimumSlack = 64;
} // namespace

void RowHeightIndex::assign(std::vector<double> heights)
{
    ++m_revision;
    m_count = int(heights.size());
    m_base = 0;
    m_heights = std::move(heights);
    rebuild(0, 0);
}

void RowHeightIndex::rebuild(size_t front, size_t back)
{
    // m_base still describes the old layout here and is the source of the copy. When the shape
    // already fits, as after assign, only the tree is computed.
    if (front != size_t(m_base) || m_heights.size() != front + size_t(m_count) + back) {
        std::vector<double> cells(front + size_t(m_count) + back, 0.0);
        std::copy_n(m_heights.begin() + m_base, m_count, cells.begin() + std::ptrdiff_t(front));
        m_heights = std::move(cells);
        m_base = int(front);
    }
    const size_t n = m_heights.size();
    m_tree.assign(n + 1, 0.0);
    for (size_t i = 1; i <= n; ++i) {
        m_tree[i] += m_heights[i - 1];
        // Adding the lowest set bit gives the parent: 6 has lowest bit 2, so its parent is 8.
        // Handing each finished sum to its parent fills the tree in one linear pass.
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            m_tree[parent] += m_tree[i];
    }
    // The largest power of two not above n, the first step of the search in rowAt: 100 cells give
    // 64.
    m_highBit = 1;
    while (m_highBit * 2 <= n)
        m_highBit *= 2;
}

void RowHeightIndex::add(size_t slot, double delta)
{
    // Visits the nodes that include the slot: slot 4 of 8 cells updates nodes 5, 6 and 8.
    for (size_t i = slot + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

double RowHeightIndex::prefix(size_t cells) const
{
    double sum = 0;
    // Strips the lowest set bit each time: 7 cells are the sum of nodes 7, 6 and 4.
    for (size_t i = cells; i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

void RowHeightIndex::set(int row, double height)
{
    ++m_revision;
    const size_t slot = size_t(m_base + row);
    const double delta = height - m_heights[slot];
    m_heights[slot] = height;
    add(slot, delta);
}

void RowHeightIndex::prepend(const std::vector<double>& heights)
{
    const size_t added = heights.size();
    if (size_t(m_base) < added) {
        const size_t back = m_heights.size() - size_t(m_base + m_count);
        // Leaves room beyond this page in proportion to the rows held: 100 rows and 50 added get
        // 150 free cells, 100 of them still free afterwards. It must run before m_base and m_count
        // change.
        rebuild(std::max(size_t(m_count) + added, minimumSlack), back);
    }
    // Moved first, so that set addresses the new rows; their slots hold zero, so the whole height
    // enters the tree.
    m_base -= int(added);
    m_count += int(added);
    for (size_t i = 0; i < added; ++i)
        set(int(i), heights[i]);
}

void RowHeightIndex::append(const std::vector<double>& heights)
{
    const size_t added = heights.size();
    const size_t back = m_heights.size() - size_t(m_base + m_count);
    if (back < added)
        rebuild(size_t(m_base), std::max(size_t(m_count) + added, minimumSlack));
    const int first = m_count;
    m_count += int(added);
    for (size_t i = 0; i < added; ++i)
        set(first + int(i), heights[i]);
}

void RowHeightIndex::removeFront(int rows)
{
    rows = std::clamp(rows, 0, m_count);
    // Slots are zeroed before they leave the range; otherwise their heights would still count in
    // every later sum.
    for (int row = 0; row < rows; ++row)
        set(row, 0.0);
    m_base += rows;
    m_count -= rows;
}

void RowHeightIndex::removeBack(int rows)
{
    rows = std::clamp(rows, 0, m_count);
    for (int row = m_count - rows; row < m_count; ++row)
        set(row, 0.0);
    m_count -= rows;
}

int RowHeightIndex::rowAt(double y) const
{
    if (m_count == 0)
        return -1;
    if (y < 0)
        return 0;
    // Largest prefix of cells whose sum stays at or below y: the free cells in front weigh
    // nothing, so it ends at or after the first row.
    size_t position = 0;
    double remaining = y;
    const size_t n = m_heights.size();
    // Halving steps take a block whenever its sum still fits. With heights 10, 20, 30 and y = 10
    // the search stops after one cell, giving row 1: a boundary belongs to the row that starts
    // there.
    for (size_t step = m_highBit; step > 0; step >>= 1) {
        const size_t next = position + step;
        if (next <= n && m_tree[next] <= remaining) {
            position = next;
            remaining -= m_tree[next];
        }
    }
    return std::clamp(int(position) - m_base, 0, m_count - 1);
}

} // namespace tessarin
