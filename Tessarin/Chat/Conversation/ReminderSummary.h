#pragma once

#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QHash>

namespace tessarin {

// The reminder's one line: sender name, "：", and the content by kind. Not shortened.
QString reminderSummary(const MessageRecord& message, const QHash<UserID, ContactRecord>& contacts,
                        const QHash<BlobID, AttachmentRecord>& attachments);

} // namespace tessarin
