#pragma once

#include "Tessarin/Attachments/AttachmentDragOut.h"
#include "Tessarin/Attachments/FileMessageCard.h"
#include "Tessarin/Chat/Bubbles/BubblePart.h"
#include "Tessarin/Chat/Bubbles/MessageTextAction.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"

#include <QUrl>

class QMenu;

#include <functional>
#include <optional>

namespace tessarin {

class Spinner;

// A file message in the timeline: the file card on a neutral rounded background with a small
// tail on the sender's side. A click does what the transfer state calls for (preview, open,
// download or retry); its menu offers, for previewable files, "预览", then what the file's
// state allows (open and show in the file manager, download, download again), then the
// message's actions; its tooltip names the file and its state, or gives the local copy's path.
class AttachmentBubble : public BubblePart {
    Q_OBJECT
public:
    static constexpr int cardWidth = 260;
    static constexpr int tailWidth = 5;
    static constexpr int tailHeight = 10;
    static constexpr int tailDrop = 12;

    struct Inputs {
        // The file name; absent when the message carries none.
        std::optional<QString> name;
        qint64 size = 0;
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
    // The record's state; no record counts as not yet downloaded.
    AttachmentState state() const;
    QString helpText() const;
    // The rounded background, relative to the bubble; the tail lies outside it.
    QRect bodyRect() const;
    QRect tailRect() const;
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
    void click();
    // Over the icon's centre; the card's layout does not depend on the bubble's size.
    void placeSpinner();

    Inputs m_inputs;
    // The inputs never change, so neither does the card: it keeps its laid-out name.
    FileMessageCard m_card;
    AttachmentDragSource m_drag;
    Spinner* m_spinner = nullptr;
};

} // namespace tessarin
