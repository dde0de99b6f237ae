// Removal in the vault: the scratch area, a reset, pruning by reference and the sweep of
// stale files. Every walk stays inside the root and never descends through a link.

#include "TessarinKit/Vault/AttachmentVault.h"

#include "TessarinKit/Vault/VaultFiles.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace tessarin {

namespace {

bool isHexDigit(QChar ch)
{
    return (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('f'))
        || (ch >= QLatin1Char('A') && ch <= QLatin1Char('F'));
}

// Matches the folders relativePath makes from the first two digits of a blob ID; names such as
// "files" or ".scratch" fail on length.
bool isBlobFolderName(const QString& name)
{
    return name.size() == 2 && isHexDigit(name.at(0)) && isHexDigit(name.at(1));
}

// 32 hex digits spell a 16-byte ID.
bool isHexID(const QString& text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), isHexDigit);
}

// Checks the shape "2024-05" only, four digits, a dash and two digits; "2024-99" passes too.
bool isMonthFolderName(const QString& name)
{
    if (name.size() != 7)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar ch = name.at(i);
        if (i == 4 ? ch != QLatin1Char('-') : !(ch >= QLatin1Char('0') && ch <= QLatin1Char('9')))
            return false;
    }
    return true;
}

// Cuts at the first dot, so a blob file gives its ID with or without an extension; "a.tar.gz"
// gives "a".
QString stemOf(const QString& fileName)
{
    return fileName.section(QLatin1Char('.'), 0, 0);
}

// A real folder, not a link; anything unreadable counts as absent.
bool isRealFolder(const QString& path)
{
    try {
        const auto info = vaultfiles::inspect(path);
        return info && info->isDirectory && !info->isSymLink;
    } catch (const AttachmentVault::VaultError&) {
        return false;
    }
}

} // namespace

void AttachmentVault::removeFile(const QString& relativePath) const
{
    try {
        vaultfiles::removeItem(confinedPath(relativePath));
    } catch (const VaultError&) {
        // Outside the vault or unreadable: nothing is removed.
    }
}

void AttachmentVault::clearScratch() const
{
    // If the scratch folder has been replaced by a link, listing it would remove files at the
    // link's target.
    if (!isRealFolder(m_scratch))
        return;
    try {
        for (const QString& name : vaultfiles::listFolder(m_scratch))
            vaultfiles::removeItem(m_scratch + QLatin1Char('/') + name);
    } catch (const VaultError&) {
    }
}

void AttachmentVault::reset() const
{
    vaultfiles::removeItem(m_root);
    // makePrivateFolder skips the root, so the root has to be made here before the scratch folder.
    // Fresh folders take their mode from the umask, hence the permissions are set again.
    if (!QDir().mkpath(m_root))
        throw VaultError::io(QStringLiteral("无法创建附件库目录: %1").arg(m_root));
    QFile::setPermissions(m_root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    makePrivateFolder(m_scratch);
}

// Lists whatever is in the month folders without checking its type. Listing errors are passed on:
// pruneFiles catches them, while sweepStaleFiles lets them end the sweep.
QStringList AttachmentVault::datedFiles() const
{
    const QString files = m_root + QStringLiteral("/files");
    if (!isRealFolder(files))
        return {};
    QStringList items;
    for (const QString& month : vaultfiles::listFolder(files)) {
        const QString folder = files + QLatin1Char('/') + month;
        if (!isMonthFolderName(month) || !isRealFolder(folder))
            continue;
        for (const QString& name : vaultfiles::listFolder(folder))
            items.append(folder + QLatin1Char('/') + name);
    }
    return items;
}

// Works in two passes with different keys: blob folders by ID, month folders by path. Unlike the
// sweep it looks at neither age nor file type, so a file must be referenced before this runs or it
// is removed, however new it is.
void AttachmentVault::pruneFiles(const QSet<QString>& keepingBlobIDs, const QSet<QString>& keepingPaths) const
{
    QStringList top;
    try {
        top = vaultfiles::listFolder(m_root);
    } catch (const VaultError&) {
        return;
    }
    for (const QString& name : top) {
        const QString folder = m_root + QLatin1Char('/') + name;
        if (!isBlobFolderName(name) || !isRealFolder(folder))
            continue;
        QStringList items;
        try {
            items = vaultfiles::listFolder(folder);
        } catch (const VaultError&) {
            continue;
        }
        for (const QString& item : items) {
            // keepingPaths plays no part here. An item whose stem is not a kept ID goes, even one
            // that is not named like a blob.
            if (!keepingBlobIDs.contains(stemOf(item)))
                vaultfiles::removeItem(folder + QLatin1Char('/') + item);
        }
    }

    QSet<QString> kept;
    // Both sides are cleaned, so "files//2024-05/a" and "files/2024-05/a" compare equal.
    for (const QString& path : keepingPaths)
        kept.insert(QDir::cleanPath(m_root + QLatin1Char('/') + path));
    QStringList dated;
    try {
        dated = datedFiles();
    } catch (const VaultError&) {
        return;
    }
    for (const QString& item : dated) {
        if (!kept.contains(QDir::cleanPath(item)))
            vaultfiles::removeItem(item);
    }
}

// Gathers all candidates before deleting the first one, so an error while listing leaves the vault
// untouched.
qint64 AttachmentVault::sweepStaleFiles(const QSet<QString>& keepingPaths, const QSet<QString>& keepingBlobIDs,
                                        const QDateTime& olderThan, const std::function<bool()>& isCancelled) const
{
    const qint64 cutoff = olderThan.toMSecsSinceEpoch();
    QSet<QString> kept;
    for (const QString& path : keepingPaths) {
        // Accepts absolute paths, such as those from datedFiles, as well as relative ones.
        kept.insert(path.startsWith(QLatin1Char('/')) ? QDir::cleanPath(path)
                                                      : QDir::cleanPath(m_root + QLatin1Char('/') + path));
    }
    // A kept path is never stale, whatever its age. Otherwise only a regular file modified
    // strictly before the cut-off counts; one modified exactly at it stays.
    auto stale = [&](const QString& path) {
        if (kept.contains(QDir::cleanPath(path)))
            return false;
        const auto info = vaultfiles::inspect(path);
        return info && info->isRegularFile && info->modifiedMillis < cutoff;
    };

    QStringList candidates;
    for (const QString& name : vaultfiles::listFolder(m_root)) {
        const QString folder = m_root + QLatin1Char('/') + name;
        if (!isBlobFolderName(name) || !isRealFolder(folder))
            continue;
        for (const QString& item : vaultfiles::listFolder(folder)) {
            const QString stem = stemOf(item);
            // Only names relativePath could have produced qualify: a full ID in the folder of its
            // first two digits. Foreign files in a blob folder are left alone.
            if (!isHexID(stem) || !stem.startsWith(name) || keepingBlobIDs.contains(stem))
                continue;
            const QString path = folder + QLatin1Char('/') + item;
            if (stale(path))
                candidates.append(path);
        }
    }
    for (const QString& path : datedFiles()) {
        if (stale(path))
            candidates.append(path);
    }

    qint64 removed = 0;
    for (const QString& path : candidates) {
        // Asked before each file. Files already removed stay removed, and their byte count is lost
        // with the exception.
        if (isCancelled && isCancelled())
            throw Cancelled();
        // Inspected again because the file may have been rewritten, replaced or removed since it
        // was collected.
        const auto info = vaultfiles::inspect(path);
        if (!info || info->isSymLink || !info->isRegularFile || info->modifiedMillis >= cutoff)
            continue;
        // unlink removes the entry itself and does not follow a link.
        if (::unlink(QFile::encodeName(path).constData()) != 0)
            throw VaultError::posix(errno, path);
        removed += info->size;
    }
    return removed;
}

} // namespace tessarin
