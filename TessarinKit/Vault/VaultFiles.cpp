/*
 * Wraps POSIX calls that look up, remove, restrict and list items by path, keeping no state
 * between calls. Lookups go through lstat, so a link is reported as itself even when its target is
 * gone. inspect and listFolder throw with the errno value and the path, while exists, isSymLink
 * and removeItem answer with a bool.
 */
#include "TessarinKit/Vault/VaultFiles.h"

#include "TessarinKit/Vault/AttachmentVault.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarin::vaultfiles {

std::optional<ItemInfo> inspect(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // ENOTDIR means a parent in the path is not a folder, so the item cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw AttachmentVault::VaultError::posix(errno, path);
    }
    ItemInfo item;
    item.isSymLink = S_ISLNK(info.st_mode);
    item.isDirectory = S_ISDIR(info.st_mode);
    item.isRegularFile = S_ISREG(info.st_mode);
    item.size = static_cast<qint64>(info.st_size);
    // Whole milliseconds: 12 s and 345678901 ns give 12345.
    item.modifiedMillis = static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return item;
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isSymLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool removeItem(const QString& path)
{
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    // An item that is already gone counts as removed.
    if (::lstat(encoded.constData(), &info) != 0)
        return errno == ENOENT;
    // The mode comes from lstat, so a link to a folder is unlinked below and its target keeps its
    // contents.
    if (S_ISDIR(info.st_mode))
        return QDir(path).removeRecursively(); // removes links inside as links
    return ::unlink(encoded.constData()) == 0;
}

void makePrivateFile(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

QStringList listFolder(const QString& path)
{
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        throw AttachmentVault::VaultError::posix(errno, path);
    QStringList names;
    // readdir returns null both at the end and on failure; only errno, cleared first, tells them
    // apart.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    // Saved first because closedir may change errno.
    const int code = errno;
    ::closedir(folder);
    if (code != 0)
        throw AttachmentVault::VaultError::posix(code, path);
    // readdir promises no order.
    names.sort();
    return names;
}

} // namespace tessarin::vaultfiles
