#pragma once

#include "Tessarin/Chat/Composer/ComposerAttachmentDraft.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QScrollArea>

class QMenu;

namespace tessarin {

// The pending attachments as a row of chips above the editor: image thumbnails, or name, size
// and file icon. Chips are selected by click (Ctrl toggles) and cut, copied, pasted or deleted
// from their menu. The strip changes the draft only through draftChanged.
class ComposerAttachmentStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit ComposerAttachmentStrip(QWidget* parent = nullptr);

    void setDraft(const ComposerAttachmentDraft& draft);
    const ComposerAttachmentDraft& draft() const { return m_draft; }

    // "512B", "1.5K", "10K", "1.0M"; empty below one byte.
    static QString sizeLabel(qint64 bytes);

    // The chip actions.
    void select(const QUuid& id, Qt::KeyboardModifiers modifiers);
    void ensureSelected(const QUuid& id);
    void cut(const QUuid& id);
    void copy(const QUuid& id);
    void remove(const QUuid& id);
    void copySelectionToPasteboard();
    void deleteSelection();
    // The menu of one chip: 剪切, 复制, 粘贴, separator, 删除.
    QMenu* contextMenu(const QUuid& id, QWidget* parent);

    // The chip rectangles in the row's coordinates, in item order.
    QList<QRect> chipRects() const;
    QWidget* row() const { return widget(); }
    bool hasThumbnail(const QUrl& url) const { return m_thumbnails.contains(url); }
    // Whether a file chip's icon was looked up: when the chip was first painted.
    bool hasFileIcon(const QUrl& url) const { return m_icons.contains(url); }

signals:
    void draftChanged(const tessarin::ComposerAttachmentDraft& draft);
    void pasteRequested();
    // The chips' files were put on the clipboard (cut or copied), before a cut takes the chips away.
    void copiedToPasteboard(const QList<QUrl>& files);
    void thumbnailLoaded(const QUrl& url);

private:
    class Row;
    void change(const ComposerAttachmentDraft& draft);
    void loadThumbnails();
    QIcon fileIcon(const QUrl& url);
    void relayout();

    ComposerAttachmentDraft m_draft;
    QHash<QUrl, QImage> m_thumbnails;
    QHash<QUrl, QIcon> m_icons;
    QSet<QUrl> m_loading;
    Row* m_row;
};

} // namespace tessarin
