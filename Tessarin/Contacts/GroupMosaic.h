#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/GroupMemberRecord.h"

#include <QList>
#include <QRectF>

#include <vector>

namespace tessarin {

// The geometry of a group's picture: up to nine member tiles in centred rows, the short row on top.
struct GroupMosaic {
    static constexpr int maximumTiles = 9;
    static constexpr double spacingRatio = 0.0278;
    static constexpr double marginRatio = 0.0347;
    static constexpr double defaultCorner = 5;

    int columns = 0;
    QList<int> rowCounts; // tiles per row, top to bottom
    double tile = 0;
    QList<QRectF> tiles; // in member order, inside a square of the given size

    // The layout of `count` members (cut to nine) in a square of side `size`.
    static GroupMosaic layout(int count, double size);
    // The members a picture shows: current ones, earliest joined first, at most nine.
    static QList<UserID> shownMembers(std::vector<GroupMemberRecord> rows);
};

} // namespace tessarin
