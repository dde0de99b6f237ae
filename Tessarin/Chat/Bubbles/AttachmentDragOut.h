#pragma once

#include <QPoint>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QMouseEvent;
class QWidget;

namespace tessarin {

// Dragging a downloaded attachment out of a message: the file's URL for other applications,
// and the private type by which the composer and the conversation page refuse the drag.
namespace AttachmentDragOut {
std::unique_ptr<QMimeData> itemProvider(const QUrl& fileURL, const QString& fileName);
}

// The drag gesture of one attachment view: a press with the left button, then a move past the
// platform's drag distance starts a copy-only drag, so the file in the vault is never moved
// away. The release that ends such a drag is no click.
class AttachmentDragSource {
public:
    void press(const QMouseEvent* event);
    // True when this move started a drag; `data` is asked only then.
    bool move(QWidget* view, const QMouseEvent* event, const std::function<std::unique_ptr<QMimeData>()>& data);
    // True when the release belongs to a drag rather than a click.
    bool release();

private:
    std::optional<QPoint> m_pressedAt;
    bool m_dragged = false;
};

} // namespace tessarin
