/*
 * Turns two id lists into ascending removal and insertion offsets. Equal ends are trimmed first,
 * and a greedy forward search over the remaining middle then finds the fewest edits, keeping a
 * snapshot for each edit count. A walk back through those snapshots recovers the edits, last one
 * first. Offsets are shifted by the trimmed prefix, so they refer to the full lists.
 */
#include "Tessarin/Chat/Timeline/MyersDifference.h"

#include <vector>

namespace tessarin {

namespace {

// Beyond this many edits the trace would cost D² memory; the middle is then replaced whole,
// which is still a correct script (the caller only needs removals and insertions).
constexpr int maximumTracedEdits = 4096;

void replaceWhole(ListDifference& out, int oldStart, int oldEnd, int newStart, int newEnd)
{
    for (int i = oldStart; i < oldEnd; ++i)
        out.removals.append(i);
    for (int j = newStart; j < newEnd; ++j)
        out.insertions.append(j);
}

} // namespace

ListDifference myersDifference(const QList<QString>& from, const QList<QString>& to)
{
    ListDifference out;
    // Common ends first: pages come and go at the ends of the list.
    int prefix = 0;
    const int oldCount = int(from.size()), newCount = int(to.size());
    while (prefix < oldCount && prefix < newCount && from[prefix] == to[prefix])
        ++prefix;
    int suffix = 0;
    // Bounded by what the prefix left, so no element is matched twice: [A, A] to [A] gives prefix
    // 1, suffix 0 and removal 1.
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           from[oldCount - 1 - suffix] == to[newCount - 1 - suffix])
        ++suffix;
    const int n = oldCount - prefix - suffix, m = newCount - prefix - suffix;
    if (n == 0 || m == 0) {
        replaceWhole(out, prefix, prefix + n, prefix, prefix + m);
        return out;
    }
    auto a = [&](int i) -> const QString& { return from[prefix + i]; };
    auto b = [&](int j) -> const QString& { return to[prefix + j]; };

    const int maxD = std::min(n + m, maximumTracedEdits);
    // Leaves a spare slot at both ends, as diagonals -maxD and maxD read their outer neighbours.
    const int offset = maxD + 1;
    std::vector<int> v(size_t(2 * maxD + 3), 0);
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= maxD && found < 0; ++d) {
        // Taken before round d writes, so trace[d] holds the furthest x reached with d - 1 edits,
        // which the walk back needs.
        trace.push_back(v);
        // An edit shifts the diagonal k = x - y by one, so a round writes one parity and reads the
        // other, and v can be updated in place.
        for (int k = -d; k <= d; k += 2) {
            int x;
            if (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                x = v[size_t(offset + k + 1)];
            else
                x = v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a(x) == b(y)) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    // Reached only when the cap cut the search short, since n + m edits always suffice.
    if (found < 0) {
        replaceWhole(out, prefix, prefix + n, prefix, prefix + m);
        return out;
    }
    // Walk back through the trace, collecting the edits from the end.
    QList<int> removals, insertions;
    int x = n, y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& previous = trace[size_t(d)];
        const int k = x - y;
        int previousK;
        if (k == -d || (k != d && previous[size_t(offset + k - 1)] < previous[size_t(offset + k + 1)]))
            previousK = k + 1;
        else
            previousK = k - 1;
        const int previousX = previous[size_t(offset + previousK)];
        const int previousY = previousX - previousK;
        while (x > previousX && y > previousY) {
            --x;
            --y;
        }
        // An unchanged x means a step down, an insertion. For [A, B] to [B, C], d = 2 yields
        // insertion 1 and d = 1 removal 0.
        if (x == previousX)
            insertions.append(prefix + previousY);
        else
            removals.append(prefix + previousX);
        x = previousX;
        y = previousY;
    }
    // The walk collected offsets in descending order; reversing them restores the ascending order
    // callers are promised.
    for (auto it = removals.crbegin(); it != removals.crend(); ++it)
        out.removals.append(*it);
    for (auto it = insertions.crbegin(); it != insertions.crend(); ++it)
        out.insertions.append(*it);
    return out;
}

} // namespace tessarin
