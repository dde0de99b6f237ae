/*
 * Lets an attachment be dragged out of a view as a file. press(), move() and release() follow the
 * mouse, and once the pointer has gone far enough move() runs a copy-only drag with the data its
 * caller supplies. Data from itemProvider() calls prepareDragCopy() on the first request for the
 * file list; that clears out old copies, then makes a named copy under the drag folder.
 */
#include "Tessarin/Attachments/AttachmentDragOut.h"

#include "Tessarin/Attachments/AttachmentSaveAs.h"
#include "Tessarin/Attachments/ComposerPasteboardIntake.h"
#include "Tessarin/Model/PrivateScratchFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

namespace tessarin {

namespace {

const QString uriListType = QStringLiteral("text/uri-list");

// The file is copied only when a receiver asks for it: a drag given up on the way writes nothing.
class DragCopyData final : public QMimeData {
public:
    DragCopyData(QString source, QString fileName, QString root)
        : m_source(std::move(source)), m_fileName(std::move(fileName)), m_root(std::move(root))
    {
    }

    QStringList formats() const override
    {
        return {uriListType, QString::fromLatin1(ComposerPasteboardIntake::attachmentDragType)};
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        // This type carries no bytes; its presence among the formats is the whole message.
        if (mimeType == QLatin1String(ComposerPasteboardIntake::attachmentDragType))
            return QByteArray();
        if (mimeType != uriListType)
            return QMimeData::retrieveData(mimeType, type);
        if (!m_copy)
            m_copy = AttachmentDragOut::prepareDragCopy(m_source, m_fileName, m_root);
        // A failed copy is remembered as well: the outer optional is set and the inner one empty,
        // so later requests get nothing without another try.
        if (!m_copy->has_value())
            return QVariant();
        return QVariantList{QUrl::fromLocalFile(**m_copy)};
    }

private:
    QString m_source;
    QString m_fileName;
    QString m_root;
    // Asked once: every later request of the same drag gets the same copy.
    mutable std::optional<std::optional<QString>> m_copy;
};

} // namespace

QString AttachmentDragOut::dragRoot()
{
    return PrivateScratchFolder::root(QStringLiteral("drag"));
}

std::optional<QString> AttachmentDragOut::prepareDragCopy(const QString& source, const QString& fileName,
                                                          const QString& root, const QDateTime& now)
{
    // Entries are deleted only if the root passes this check; otherwise the clearing is skipped.
    if (PrivateScratchFolder::isOwnedRealFolder(root)) {
        const QDir dir(root);
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            const QDateTime modified = entry.lastModified();
            // An entry aged exactly keptCopySeconds stays and one a second older goes. A time in
            // the future gives a negative age and stays too.
            if (!modified.isValid() || modified.secsTo(now) <= keptCopySeconds)
                continue;
            // A link to a folder is removed as a link, so the folder it points to keeps its
            // contents.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
    }
    const std::optional<QString> folder = PrivateScratchFolder::makeFolder(root, QString());
    if (!folder)
        return std::nullopt;
    const QString name = safeSaveName(AttachmentSaveItem{QUrl::fromLocalFile(source), fileName});
    const QString copy = QDir(*folder).filePath(name);
    // QFile::copy does not overwrite, so a file already at that path also ends in nullopt.
    if (!QFile::copy(source, copy))
        return std::nullopt;
    return copy;
}

std::unique_ptr<QMimeData> AttachmentDragOut::itemProvider(const QUrl& fileURL, const QString& fileName,
                                                           const QString& root)
{
    return std::make_unique<DragCopyData>(fileURL.toLocalFile(), fileName, root);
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
    // The distance is the sum of both axes: with a start distance of 10, a move of 6 across and 3
    // down is still a click, and 6 and 4 starts the drag.
    if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return false;
    std::unique_ptr<QMimeData> carried = data();
    // Without data the press is kept, so the next move asks again.
    if (!carried)
        return false;
    // Cleared before the drag runs, so a move arriving meanwhile cannot start a second one.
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
    // Tells whether the press became a drag and resets the flag, so a second call returns false.
    return std::exchange(m_dragged, false);
}

} // namespace tessarin
