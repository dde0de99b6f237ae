/*
 * Builds the reading list in two steps: an optional file-name line for the starting message, then
 * a scan of the window from that message onwards.
 */
#include "Tessarin/Chat/ReadAloud/ReadAloudTexts.h"

#include <QCoreApplication>

namespace tessarin {

QList<ReadAloudText> readAloudTexts(const MessageRecord& from, const std::deque<MessageRecord>& window,
                           const QHash<BlobID, AttachmentRecord>& attachments)
{
    QList<ReadAloudText> texts;
    if (from.kind == QLatin1String("file")) {
        for (const AttachmentRecord& record : attachments) {
            if (record.msgID == from.msgID && record.name) {
                texts.append({QCoreApplication::translate("MessageReadAloud", "文件：%1").arg(*record.name), from.msgID});
                break;
            }
        }
    }
    // If the starting message is not in the window, find_if yields end() and the loop adds
    // nothing, so at most the file line is returned.
    const auto start = std::find_if(window.begin(), window.end(),
                                    [&](const MessageRecord& m) { return m.msgID == from.msgID; });
    for (auto it = start; it != window.end(); ++it) {
        if (it->kind == QLatin1String("text") && !it->recalled && it->body)
            texts.append({*it->body, it->msgID});
    }
    return texts;
}

} // namespace tessarin
