#pragma once

#include "Tessarin/Chat/Bubbles/AttachmentDragOut.h"
#include "Tessarin/Chat/Bubbles/BubblePart.h"

#include <QStringList>
#include <QUrl>

#include <functional>

class QPainter;

namespace tessarin {

// The collapsed image group: up to three image tiles fanned out, the first on top. Layer k is
// turned 3·k degrees and moved 7·k points right and down; only the top layer takes clicks and,
// once its file is on disk, drags.
class StackedImagePreview : public BubblePart {
    Q_OBJECT
public:
    static constexpr int trailingPadding = 18;

    StackedImagePreview(QStringList names, int maximumDimension, std::optional<QUrl> topLocalURL,
                        std::function<void()> onOpenTop, QWidget* parent = nullptr);

    int layerCount() const { return int(m_names.size()); }
    // The placement of layer k: its turn in degrees and its offset.
    static double layerRotation(int k) { return 3.0 * k; }
    static QPoint layerOffset(int k) { return {7 * k, 7 * k}; }
    QSize sizeForWidth(int limit) const override;
    // What a drag of the top image carries; none while it is not on disk.
    std::unique_ptr<QMimeData> dragData() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList m_names;
    QRect topLayer() const;
    void paintLayers(QPainter& painter) const;

    int m_maximumDimension;
    std::optional<QUrl> m_topLocalURL;
    std::function<void()> m_onOpenTop;
    AttachmentDragSource m_drag;
};

} // namespace tessarin
