/*
 * Packs a file URL and name as drag data and runs the gesture that carries it. A press stores the
 * start point, a move that goes far enough uses it up and runs the drag, and the release tells a
 * drag from a click.
 */
#include "Tessarin/Chat/Bubbles/AttachmentDragOut.h"

#include "Tessarin/Chat/Composer/ComposerPasteboardIntake.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

namespace tessarin {

std::unique_ptr<QMimeData> AttachmentDragOut::itemProvider(const QUrl& fileURL, const QString& fileName)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({fileURL});
    data->setData(QString::fromLatin1(ComposerPasteboardIntake::attachmentDragType), fileName.toUtf8());
    return data;
}

void AttachmentDragSource::press(const QMouseEvent* event)
{
    m_dragged = false;
    m_pressedAt = event->button() == Qt::LeftButton ? std::optional(event->position().toPoint()) : std::nullopt;
}

bool AttachmentDragSource::move(QWidget* view, const QMouseEvent* event,
                                const std::function<std::unique_ptr<QMimeData>()>& data)
{
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
        return false;
    // Manhattan length adds both axes: a move by (6, 5) counts as 11 and passes a start distance
    // of 10.
    if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return false;
    std::unique_ptr<QMimeData> carried = data();
    if (!carried)
        return false;
    // Cleared before the drag runs, so further moves cannot start a second one from this press.
    m_pressedAt.reset();
    m_dragged = true;
    // The view may be gone when the drag's own event loop returns: nothing is touched after it.
    auto* drag = new QDrag(view);
    drag->setMimeData(carried.release());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    return true;
}

bool AttachmentDragSource::release()
{
    m_pressedAt.reset();
    return std::exchange(m_dragged, false);
}

} // namespace tessarin
