#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>

namespace tessarin {

// Where a search's query stands in a text as shown (case ignored, at most the first 32 places: the
// text may come from a peer), as ranges drawn in `colour`. None for a blank query.
QList<QTextLayout::FormatRange> queryMarks(const QString& shown, const QString& query, const QColor& colour);

} // namespace tessarin
