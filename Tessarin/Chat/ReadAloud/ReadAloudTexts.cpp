#include "Tessarin/Chat/ReadAloud/ReadAloudTexts.h"

#include <QCoreApplication>

namespace tessarin {

QStringList readAloudTexts(const MessageRecord& from, const std::deque<MessageRecord>& window,
                           const QHash<BlobID, AttachmentRecord>& attachments)
{
    QStringList texts;
    if (from.kind == QLatin1String("file")) {
        for (const AttachmentRecord& record : attachments) {
            if (record.msgID == from.msgID && record.name) {
                texts.append(QCoreApplication::translate("MessageReadAloud", "文件：%1").arg(*record.name));
                break;
            }
        }
    }
    const auto start = std::find_if(window.begin(), window.end(),
                                    [&](const MessageRecord& m) { return m.msgID == from.msgID; });
    for (auto it = start; it != window.end(); ++it) {
        if (it->kind == QLatin1String("text") && !it->recalled && it->body)
            texts.append(*it->body);
    }
    return texts;
}

} // namespace tessarin
