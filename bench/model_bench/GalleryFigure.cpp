/*
 * Fills an existing keyed database with one direct conversation of image messages from a random
 * peer, each message a millisecond after the last and paired with one attachment record, and
 * returns the ids needed to open the gallery at its middle.
 */
#include "bench/model_bench/GalleryFigure.h"

#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"
#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "TessarinStorage/Database/Connection.h"

#include <QDateTime>

namespace tessarin::bench {

GalleryConversation generateGalleryConversation(const QString& databasePath, const QString& keyHex, int images,
                                                qint64 start)
{
    auto db = Connection::open(databasePath);
    DatabaseKey::fromHex(keyHex)->apply(*db);
    GalleryConversation gallery;
    gallery.convID = ConversationID::random();
    gallery.images = images;
    const UserID peer = UserID::random();
    // A single transaction covers the conversation and both rows of each image, so 10,000 images
    // make 20,001 inserts but one commit. IMMEDIATE takes SQLite's write lock here rather than at
    // the first insert.
    db->execute("BEGIN IMMEDIATE");
    insertRecord(*db, ConversationRecord::make(gallery.convID, ConversationKind::direct, peer, start));
    for (int i = 0; i < images; ++i) {
        MessageRecord message;
        // The id is built from the same millisecond as sentAt, so the two agree on when the
        // message was sent.
        message.msgID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(start + i, Qt::UTC));
        message.convID = gallery.convID;
        message.senderUserID = peer;
        message.senderDeviceID = DeviceID::random();
        message.sentAt = start + i;
        message.receivedAt = start + i;
        message.kind = QStringLiteral("image");
        message.state = MessageState::delivered;
        insertRecord(*db, message);
        AttachmentRecord attachment;
        attachment.blobID = BlobID::random();
        attachment.msgID = message.msgID;
        attachment.convID = gallery.convID;
        attachment.name = QStringLiteral("IMG_%1.jpg").arg(i);
        attachment.mime = QStringLiteral("image/jpeg");
        attachment.size = 250000;
        insertRecord(*db, attachment);
        // Integer division: of 10,000 images this picks i = 5,000, of a single one i = 0. With no
        // images the loop never runs and middle keeps its default.
        if (i == images / 2)
            gallery.middle = attachment.blobID;
    }
    db->execute("COMMIT");
    return gallery;
}

} // namespace tessarin::bench
