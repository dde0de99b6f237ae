/*
 * Keeps the waiting files as items with their own ids, so that selection and removal work by id
 * while duplicates are recognised by path.
 */
#include "Tessarin/Chat/Conversation/StandInComposerAttachmentDraft.h"

#include <QFileInfo>

namespace tessarin {

namespace {
QString resolved(const QUrl& url)
{
    const QString path = url.toLocalFile();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty for a file that does not exist, hence the fallback; for existing
    // files, a link and its target count as the same file.
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}
} // namespace

void ComposerAttachmentDraft::add(const QList<QUrl>& urls)
{
    QSet<QString> present;
    for (const Item& item : items)
        present.insert(resolved(item.url));
    for (const QUrl& url : urls) {
        const QString path = resolved(url);
        if (present.contains(path))
            continue;
        // Recording the path at once also catches a file given twice in the same call.
        present.insert(path);
        items.append(Item{QUuid::createUuid(), url});
    }
}

void ComposerAttachmentDraft::remove(const QSet<QUuid>& ids)
{
    items.removeIf([&](const Item& item) { return ids.contains(item.id); });
    // Removed ids must leave the selection too, or backspaceTargets() would return ids without an
    // item.
    selection.subtract(ids);
}

QSet<QUuid> ComposerAttachmentDraft::backspaceTargets() const
{
    if (!selection.isEmpty())
        return selection;
    if (items.isEmpty())
        return {};
    return {items.last().id};
}

QList<QUrl> ComposerAttachmentDraft::urls() const
{
    QList<QUrl> result;
    for (const Item& item : items)
        result.append(item.url);
    return result;
}

} // namespace tessarin
