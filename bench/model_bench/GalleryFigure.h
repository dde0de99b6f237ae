#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QString>

namespace tessarin::bench {

// One conversation whose messages each hold one image, written straight into the database.
struct GalleryConversation {
    ConversationID convID;
    BlobID middle; // the image half-way through
    int images = 0;
};

GalleryConversation generateGalleryConversation(const QString& databasePath, const QString& keyHex, int images,
                                                qint64 start);

} // namespace tessarin::bench
