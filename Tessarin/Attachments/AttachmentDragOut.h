#pragma once

#include <QDateTime>
#include <QPoint>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QMouseEvent;
class QWidget;

namespace tessarin {

// Dragging a downloaded attachment out of a message. Other applications never get the vault
// file itself (an editor saving in place, or a file manager moving it, would change or lose the
// stored attachment) but a copy under the attachment's name, made when a receiver first asks for
// the file, alone in a new folder of a private drag folder; copies more than an hour old go at
// the next one. The private type marks the drag, so the composer and the conversation refuse it.
namespace AttachmentDragOut {

inline constexpr qint64 keptCopySeconds = 3600;

// The drag folder of this instance.
QString dragRoot();
std::unique_ptr<QMimeData> itemProvider(const QUrl& fileURL, const QString& fileName, const QString& root = dragRoot());
// Removes what an earlier drag left in `root` whose modification time is more than an hour before
// `now`, then copies `source` as the safe form of `fileName` (the source's own name when that is
// blank) into a new folder. Blocking file work; none when the copy cannot be made.
std::optional<QString> prepareDragCopy(const QString& source, const QString& fileName, const QString& root,
                                       const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace AttachmentDragOut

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
