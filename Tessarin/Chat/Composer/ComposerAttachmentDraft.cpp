/*
 * Holds the composer's pending files as a list without duplicates, plus the ids of the selected
 * chips. Files are compared by resolved path while the URL is kept as given, so two spellings of
 * one file count once. Selection is by id, which stays valid when other items are removed.
 */
#include "Tessarin/Chat/Composer/ComposerAttachmentDraft.h"

#include <QDir>
#include <QFileInfo>

namespace tessarin {

namespace {

// Standardised, with symbolic links resolved as far as the path exists. Two missing files
// stay apart: a path that cannot be resolved keeps its own cleaned form.
QString canonicalPath(const QUrl& url)
{
    const QString cleaned = QDir::cleanPath(url.toLocalFile().isEmpty() ? url.path() : url.toLocalFile());
    const QString resolved = QFileInfo(cleaned).canonicalFilePath();
    if (!resolved.isEmpty())
        return resolved;
    // The file is missing: resolve its folder, so a link to the folder still matches.
    const QFileInfo info(cleaned);
    // With /a a link to /b and x.txt missing, /a/x.txt becomes /b/x.txt. If the folder is missing
    // too, the cleaned path stands.
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? cleaned : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

const QStringList& ComposerAttachmentDraft::imageExtensions()
{
    static const QStringList extensions{"jpg", "jpeg", "png", "gif", "heic", "webp", "tiff", "bmp"};
    return extensions;
}

int ComposerAttachmentDraft::add(const QList<QUrl>& urls)
{
    QSet<QString> present;
    for (const Item& item : items)
        present.insert(canonicalPath(item.url));
    int appended = 0;
    for (const QUrl& url : urls) {
        // With 98 items and three new files, one is appended and 1 is returned.
        if (items.size() >= maximumItems)
            break;
        const QString path = canonicalPath(url);
        if (present.contains(path))
            continue;
        // Recorded at once, so a file listed twice in the same call is added once.
        present.insert(path);
        const QFileInfo info(url.toLocalFile());
        Item item;
        item.id = QUuid::createUuid();
        item.url = url;
        item.name = url.fileName();
        // A folder or a missing file counts as 0 bytes, for which the strip shows no size.
        item.sizeBytes = info.exists() && info.isFile() ? info.size() : 0;
        item.isImage = imageExtensions().contains(QFileInfo(url.path()).suffix().toLower());
        items.append(item);
        ++appended;
    }
    return appended;
}

void ComposerAttachmentDraft::remove(const QSet<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    items.removeIf([&](const Item& item) { return ids.contains(item.id); });
    // Keeps the selection free of ids whose items are gone; backspaceTargets() would otherwise
    // return them instead of the last item.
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

QList<ComposerAttachmentDraft::Item> ComposerAttachmentDraft::selectedItems() const
{
    QList<Item> result;
    for (const Item& item : items)
        if (selection.contains(item.id))
            result.append(item);
    return result;
}

QList<QUrl> ComposerAttachmentDraft::urls() const
{
    QList<QUrl> result;
    result.reserve(items.size());
    for (const Item& item : items)
        result.append(item.url);
    return result;
}

} // namespace tessarin
