#pragma once

#include "Tessarin/Chat/ReadAloud/ReadAloudText.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QHash>
#include <QList>

#include <deque>
#include <vector>

namespace tessarin {

// What "连续朗读" reads from a message on: the bodies of the text messages from it to the end
// of the loaded window that are not recalled, in timeline order; a file message starts with
// "文件：" and its file name when its named attachment record is loaded. Each text names its message.
QList<ReadAloudText> readAloudTexts(const MessageRecord& from, const std::deque<MessageRecord>& window,
                           const QHash<BlobID, AttachmentRecord>& attachments);

} // namespace tessarin
