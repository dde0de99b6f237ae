/*
 * Builds one line of text from a message, the known contacts and the attachments. The sender is
 * settled first, then the content by kind, and a translated pattern joins the two.
 */
#include "Tessarin/Chat/Conversation/ReminderSummary.h"

#include "Tessarin/Attachments/FileMessageCard.h"
#include "Tessarin/Design/ShownMessageBody.h"
#include "TessarinCore/Text/IsolatedText.h"

#include <QCoreApplication>

namespace tessarin {

QString reminderSummary(const MessageRecord& message, const QHash<UserID, ContactRecord>& contacts,
                        const QHash<BlobID, AttachmentRecord>& attachments)
{
    QString name;
    if (message.outgoing) {
        name = QCoreApplication::translate("ChatView", "我");
    } else {
        const auto contact = contacts.constFind(message.senderUserID);
        // A sender missing from the contacts is named by the short form of the id.
        name = contact != contacts.cend() ? contact->displayName() : message.senderUserID.shortHex();
    }
    QString content;
    if (message.kind == QLatin1String("image")) {
        content = QCoreApplication::translate("ChatView", "[图片]");
    } else if (message.kind == QLatin1String("voice")) {
        content = QCoreApplication::translate("ChatView", "[语音]");
    } else if (message.kind == QLatin1String("callLog")) {
        content = QCoreApplication::translate("ChatView", "[语音通话]");
    } else if (message.kind == QLatin1String("file")) {
        QString fileName;
        // The hash is keyed by blob id, so the message's file is found by a scan that stops at the
        // first match; without one the name stays empty.
        for (const AttachmentRecord& record : attachments) {
            if (record.msgID == message.msgID) {
                fileName = shownName(record.name.value_or(QString()));
                break;
            }
        }
        // One pass, so a file name holding "%1" stays as it is.
        content = QCoreApplication::translate("ChatView", "[文件] %1").arg(fileName);
    } else {
        content = message.body.value_or(QString());
    }
    // The two-argument form fills both places in one pass, so a name holding "%2" is not replaced
    // by the content.
    return QCoreApplication::translate("ChatView", "%1：%2").arg(isolated(name), content);
}

} // namespace tessarin
