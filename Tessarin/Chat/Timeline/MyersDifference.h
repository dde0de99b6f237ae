#pragma once

#include <QList>
#include <QString>

namespace tessarin {

// The ordered difference of two id lists as a minimal edit script: removals as offsets in the
// old list, insertions as offsets in the new one, both ascending. Moves are not inferred.
struct ListDifference {
    QList<int> removals;
    QList<int> insertions;
};

ListDifference myersDifference(const QList<QString>& from, const QList<QString>& to);

} // namespace tessarin
