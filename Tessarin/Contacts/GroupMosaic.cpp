/*
 * Lays out a group's picture as square tiles and picks the members who fill them; both parts stop
 * at maximumTiles, so members and tiles can pair up by index.
 */
#include "Tessarin/Contacts/GroupMosaic.h"

#include <algorithm>

namespace tessarin {

GroupMosaic GroupMosaic::layout(int count, double size)
{
    GroupMosaic mosaic;
    const int n = std::clamp(count, 0, maximumTiles);
    if (n == 0)
        return mosaic;
    const int c = n > 4 ? 3 : 2;
    const int r = std::max(1, (n + c - 1) / c);
    const double s = spacingRatio * size;
    const double t = (size - 2 * marginRatio * size - s * (c - 1)) / c;
    mosaic.columns = c;
    mosaic.tile = t;
    // The remainder goes to the top row: 5 tiles make 3 columns and 2 rows, holding 5 - 3 = 2 and
    // then 3. A single tile keeps the size for two columns and is centred.
    mosaic.rowCounts.append(n - c * (r - 1));
    for (int i = 1; i < r; ++i)
        mosaic.rowCounts.append(c);
    const double height = r * t + (r - 1) * s;
    double y = (size - height) / 2;
    for (const int inRow : mosaic.rowCounts) {
        const double width = inRow * t + (inRow - 1) * s;
        double x = (size - width) / 2;
        for (int i = 0; i < inRow; ++i) {
            mosaic.tiles.append(QRectF(x, y, t, t));
            x += t + s;
        }
        y += t + s;
    }
    return mosaic;
}

QList<UserID> GroupMosaic::shownMembers(std::vector<GroupMemberRecord> rows)
{
    std::erase_if(rows, [](const GroupMemberRecord& row) { return row.leftEpoch.has_value(); });
    // Stable, so members who joined in the same epoch keep their incoming order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const GroupMemberRecord& a, const GroupMemberRecord& b) { return a.joinedEpoch < b.joinedEpoch; });
    QList<UserID> members;
    for (const GroupMemberRecord& row : rows) {
        if (members.size() == maximumTiles)
            break;
        members.append(row.userID);
    }
    return members;
}

} // namespace tessarin
