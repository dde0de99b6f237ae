#pragma once

#include "Tessarin/Chat/Bubbles/AttachmentDragOut.h"
#include "Tessarin/Chat/Bubbles/BubblePart.h"
#include "Tessarin/Chat/Bubbles/MessageTextAction.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"

#include <QUrl>

class QMenu;

#include <functional>
#include <optional>

namespace tessarin {

// A plain stand-in for the file card of the attachment screens: name, size and download
// state; a click opens a downloaded file or downloads it again; its menu offers, for
// previewable files, "预览", then what the file's state allows (open and show in the file
// manager, download, download again), then the message's actions.
class AttachmentBubble : public BubblePart {
    Q_OBJECT
public:
    static constexpr int cardWidth = 260;

    struct Inputs {
        QString name;
        std::optional<AttachmentRecord> record;
        std::optional<QUrl> localURL;
        bool outgoing = false;
        QList<MessageTextAction> messageActions;
        std::function<void()> onOpen;
        std::function<void()> onReveal;
        std::function<void()> onPreview;
        std::function<void()> onRetry;
        int width = cardWidth;
    };

    explicit AttachmentBubble(Inputs inputs, QWidget* parent = nullptr);

    const Inputs& inputs() const { return m_inputs; }
    QString stateText() const;
    QSize sizeForWidth(int limit) const override;
    // What a drag out of the view carries; none while the file is not on disk.
    std::unique_ptr<QMimeData> dragData() const;
    // The menu of a secondary click, owned by the bubble; it may be empty.
    QMenu* makeContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Inputs m_inputs;
    AttachmentDragSource m_drag;
};

} // namespace tessarin
