#pragma once

#include "tests/model/ModelFixture.h"
#include "Tessarin/Model/MediaGallery.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace tessarin::test {

// A signed-in model over the fake engine with one conversation whose images and videos the
// tests store as attachments, their files in the vault or not.
class GalleryFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        registerReady();
        conversationID = ConversationID::random();
        model->store().saveConversation(ConversationRecord::make(conversationID, ConversationKind::direct, peer));
    }

    // An attachment of a new message; its file is written to the vault when `picture` is given.
    MediaGalleryItem attachment(const QString& name, std::optional<QColor> picture = Qt::red,
                                std::optional<QString> mime = QStringLiteral("image/png"))
    {
        MessageRecord message;
        message.msgID = MessageID::random();
        message.convID = conversationID;
        message.senderUserID = peer;
        message.senderDeviceID = DeviceID::random();
        message.sentAt = ++sentAt;
        message.kind = QStringLiteral("image");
        message.body = QStringLiteral("image");
        model->store().storeMessage(message, false, message.kind);
        AttachmentRecord record;
        record.blobID = BlobID::random();
        record.msgID = message.msgID;
        record.convID = conversationID;
        record.name = name;
        record.mime = std::move(mime);
        record.localPath = AttachmentVault::relativePath(record.blobID, record.name);
        model->store().saveAttachment(record);
        if (picture)
            writeImage(model->vault().url(*record.localPath), *picture);
        return model->mediaGalleryItem(record);
    }

    // A medium of no attachment, only a file.
    static MediaGalleryItem looseItem(const QString& id, std::optional<QUrl> url)
    {
        MediaGalleryItem item;
        item.id = id;
        item.url = std::move(url);
        return item;
    }

    static QString writeImage(const QString& path, QColor color = Qt::red, QSize size = {64, 48})
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        image.save(path, "PNG");
        return path;
    }

    static QString writeBytes(const QString& path, const QByteArray& bytes = "not a picture")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    UserID peer = UserID::random();
    ConversationID conversationID;
    qint64 sentAt = 1000;
};

} // namespace tessarin::test
