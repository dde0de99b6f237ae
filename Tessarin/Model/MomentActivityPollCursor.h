#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QList>

namespace tessarin {

// Where the activity poll continues its rotation through the posts the user is involved in.
struct MomentActivityPollCursor {
    qint64 offset = 0;

    // The next `limit` ids from the offset on, wrapping around the end of the list.
    QList<PostID> nextBatch(const QList<PostID>& ids, qint64 limit);
};

} // namespace tessarin
