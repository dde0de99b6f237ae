#pragma once

#include "Tessarin/Chat/Timeline/TimelineRowAlignment.h"
#include "Tessarin/Chat/Timeline/TimelineScrollRequest.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QWidget;

namespace tessarin {

// One row of the timeline as the caller describes it. Keys are compared with QVariant's
// equality, so any type with operator== serves.
struct TimelineItem {
    QString id;
    QVariant revision;                      // render key
    std::optional<QVariant> layoutRevision; // measure key; absent: the render key serves
    TimelineRowAlignment alignment = TimelineRowAlignment::leading;
    double estimatedHeight = 56.0;
    // The caller's own record of the row, for its row builder; the timeline never reads it.
    std::shared_ptr<const void> source;
    // Rows of one non-zero kind can take over each other's content widget once one is no longer
    // shown; 0: a row's content is never handed to another row.
    int contentKind = 0;
    // Among rows of one kind, those of one shape keep the most of each other's widgets (a text
    // keeps its text view): a row takes over the content of its own shape first.
    int contentShape = 0;
};

// Rows put at the ends of the items of the previous update, those between them unchanged: the
// first `droppedFront` earlier items go, `older` are put in front and `newer` after.
struct TimelineItemJoin {
    QList<TimelineItem> older;
    int droppedFront = 0;
    QList<TimelineItem> newer;
};

// Everything the embedding view hands the timeline in one update.
struct TimelineInputs {
    QList<TimelineItem> items;
    // When set, `items` is left empty and the items of the previous update are joined as it
    // says (an empty join hands over the same items again): a page at either end of a long list
    // then costs only its own rows.
    std::optional<TimelineItemJoin> join;
    double maximumRowWidth = std::numeric_limits<double>::max();
    QVariant contentRevision;
    std::optional<TimelineScrollRequest> scrollRequest;
    bool followsTail = false;
    std::function<void(bool nearBottom)> onUserScroll;
    std::function<void(int lower, int upper)> onVisibleRange;
    // Builds the content of the item at an index of `items`. `previous` is the widget the row
    // showed before, or for a row not shown before, the widget of a row of the same content kind
    // that is no longer shown (built with the same content revision), or null; returning it
    // updates it in place for this row, returning another replaces it.
    std::function<QWidget*(int index, QWidget* previous)> row;
};

} // namespace tessarin
