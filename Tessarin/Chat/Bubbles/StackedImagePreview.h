#pragma once

#include "Tessarin/Chat/Bubbles/BubblePart.h"

#include <QStringList>

#include <functional>

namespace tessarin {

// The collapsed image group: up to three image tiles fanned out, the first on top. Layer k is
// turned 3·k degrees and moved 7·k points right and down; only the top layer takes clicks.
class StackedImagePreview : public BubblePart {
    Q_OBJECT
public:
    static constexpr int trailingPadding = 18;

    StackedImagePreview(QStringList names, int maximumDimension, std::function<void()> onOpenTop,
                        QWidget* parent = nullptr);

    int layerCount() const { return int(m_names.size()); }
    // The placement of layer k: its turn in degrees and its offset.
    static double layerRotation(int k) { return 3.0 * k; }
    static QPoint layerOffset(int k) { return {7 * k, 7 * k}; }
    QSize sizeForWidth(int limit) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList m_names;
    int m_maximumDimension;
    std::function<void()> m_onOpenTop;
};

} // namespace tessarin
