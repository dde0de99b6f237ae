#pragma once

// Stand-ins for the message bubble and the time separator: plain text rows until the bubbles
// replace this file with theirs.

#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QHash>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace tessarin {

class MessageRowState;

// One message as the row hands it over.
class MessageBubble : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        MessageRecord message;
        QString senderName;
        MessageRowState* rowState = nullptr;
        std::function<void(const MessageRecord&)> onQuote;
        QHash<BlobID, AttachmentRecord> attachments;
        std::function<std::optional<QUrl>(const AttachmentRecord&)> localURL;
        std::function<std::optional<QUrl>(const AttachmentRecord&)> previewURL;
        std::function<void(const BlobID&)> onOpenImage;
        std::function<void(const QUrl&)> onOpenAttachment;
        std::function<void(const BlobID&, const QString&, const MessageRecord&)> onPreviewAttachment;
        std::function<void(const BlobID&)> onRetryAttachment;
        std::function<void(const MessageRecord&)> onDelete;
        std::function<void(const MessageRecord&)> onRemind;
        std::function<void(const MessageRecord&)> onReadAloud;
        std::function<void(const MessageRecord&)> onSelect;
        bool selectionActive = false;
    };

    explicit MessageBubble(Inputs inputs, QWidget* parent = nullptr);
    const Inputs& inputs() const { return m_inputs; }
    // The text the bubble shows for its message.
    static QString text(const MessageRecord& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Inputs m_inputs;
};

// The centred time line in front of a message.
class TimeSeparator : public QWidget {
    Q_OBJECT
public:
    explicit TimeSeparator(const QDateTime& date, QWidget* parent = nullptr);
};

} // namespace tessarin
