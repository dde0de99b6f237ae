#pragma once

#include "Tessarin/Chat/Bubbles/AttachmentDragOut.h"
#include "Tessarin/Chat/Bubbles/BubblePart.h"

#include <QUrl>

#include <functional>
#include <optional>

class QPainter;

namespace tessarin {

// A plain stand-in for the image view of the media screens: a 4:3 tile of at most the maximum
// dimension with the image's name; a click opens the image when it is on disk, else retries.
class ImageAttachmentBubble : public BubblePart {
    Q_OBJECT
public:
    struct Inputs {
        QString name;
        std::optional<QUrl> localURL;
        std::optional<QUrl> previewURL;
        bool outgoing = false;
        std::function<void()> onOpen;
        std::function<void()> onRetry;
        int maximumDimension = 240;
        bool stackedPreview = false;
    };

    explicit ImageAttachmentBubble(Inputs inputs, QWidget* parent = nullptr);

    const Inputs& inputs() const { return m_inputs; }
    QSize sizeForWidth(int limit) const override;
    // What a drag out of the view carries; none while the file is not on disk.
    std::unique_ptr<QMimeData> dragData() const;
    static QSize tileSize(int maximumDimension);
    static void paintTile(QPainter& painter, const QRect& rect, const QString& name, const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Inputs m_inputs;
    AttachmentDragSource m_drag;
};

} // namespace tessarin
