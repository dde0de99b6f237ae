/*
 * Puts files into a folder tree that is private to the user and hands back root-relative paths for
 * finding them again. An incoming file gets a relative name, confinedPath turns that into an
 * absolute path inside the root, makePrivateFolder creates the folders on the way, and then the
 * file is copied or renamed into place. Blob storage replaces what is at the destination, while
 * dated storage looks for a free name and falls back to the blob path when it fails. The only
 * state is the root and scratch paths, fixed by the constructor; the rest lives on disk.
 */
#include "TessarinKit/Vault/AttachmentVault.h"

#include "TessarinKit/Vault/VaultFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarin {

// m_utf8 is built from the member and not from the parameter, which has been moved from by then.
// This relies on m_description being declared before m_utf8. The stored bytes keep the pointer
// returned by what() valid for as long as the exception lives.
AttachmentVault::VaultError::VaultError(Kind kind, int code, QString description)
    : m_kind(kind)
    , m_errno(code)
    , m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

AttachmentVault::VaultError AttachmentVault::VaultError::invalidFileName(const QString& name)
{
    return VaultError(Kind::invalidFileName, 0, QStringLiteral("文件名无效: %1").arg(name));
}

AttachmentVault::VaultError AttachmentVault::VaultError::fileExists(const QString& name)
{
    return VaultError(Kind::fileExists, 0, QStringLiteral("文件名都已被占用: %1").arg(name));
}

AttachmentVault::VaultError AttachmentVault::VaultError::posix(int code, const QString& path)
{
    return VaultError(Kind::posix, code, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code))));
}

AttachmentVault::VaultError AttachmentVault::VaultError::io(const QString& description)
{
    return VaultError(Kind::io, 0, description);
}

AttachmentVault::VaultError AttachmentVault::VaultError::outsideVault(const QString& path)
{
    return VaultError(Kind::outsideVault, 0, QStringLiteral("路径不在附件库内: %1").arg(path));
}

AttachmentVault::AttachmentVault(const QString& root)
{
    const QString absolute = QDir::cleanPath(QDir(root).absolutePath());
    if (!QDir().mkpath(absolute))
        throw VaultError::io(QStringLiteral("无法创建附件库目录: %1").arg(absolute));
    // Tested before canonicalFilePath, which would resolve the link and hide it. Links higher up
    // in the path are accepted and resolved below.
    if (vaultfiles::isSymLink(absolute))
        throw VaultError::outsideVault(absolute);
    QFile::setPermissions(absolute, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Later checks compare path text with m_root, so it must be the one canonical spelling,
    // without links or dot segments.
    m_root = QFileInfo(absolute).canonicalFilePath();
    m_scratch = m_root + QStringLiteral("/.scratch");
    makePrivateFolder(m_scratch);
}

QString AttachmentVault::confinedPath(const QString& relativePath) const
{
    if (relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/')))
        throw VaultError::outsideVault(relativePath);
    // Cleaning folds ".." before the prefix test: with root /v, "files/../../x" becomes "/x" and
    // is refused. The slash in the prefix keeps a sibling such as /v2 from matching, and also
    // refuses "." because that cleans to the root itself.
    const QString joined = QDir::cleanPath(m_root + QLatin1Char('/') + relativePath);
    if (!joined.startsWith(m_root + QLatin1Char('/')))
        throw VaultError::outsideVault(relativePath);
    // No folder between the root and the item may be a link that leads elsewhere.
    qsizetype slash = m_root.size();
    // For root /v and "files/2024-05/a" this tests /v/files and /v/files/2024-05. The last
    // component is not examined here.
    while ((slash = joined.indexOf(QLatin1Char('/'), slash + 1)) > 0) {
        const QString ancestor = joined.left(slash);
        if (vaultfiles::isSymLink(ancestor))
            throw VaultError::outsideVault(relativePath);
    }
    return joined;
}

void AttachmentVault::makePrivateFolder(const QString& absolutePath) const
{
    if (absolutePath != m_root && !absolutePath.startsWith(m_root + QLatin1Char('/')))
        throw VaultError::outsideVault(absolutePath);
    // Walks down one level at a time, so missing parents are created first. Once no slash is left,
    // folder is the full path and the loop ends after that round.
    qsizetype slash = m_root.size();
    while (slash >= 0) {
        slash = absolutePath.indexOf(QLatin1Char('/'), slash + 1);
        const QString folder = slash < 0 ? absolutePath : absolutePath.left(slash);
        // Only true when the path is the root itself, which this method never creates.
        if (folder.size() <= m_root.size())
            continue;
        // lstat reports a link as a link even when it points to a directory, so it is refused and
        // not walked through.
        struct stat info {};
        if (::lstat(QFile::encodeName(folder).constData(), &info) == 0) {
            if (S_ISLNK(info.st_mode))
                throw VaultError::outsideVault(folder);
            if (!S_ISDIR(info.st_mode))
                throw VaultError::io(QStringLiteral("不是目录: %1").arg(folder));
            continue;
        }
        // EEXIST is accepted because another thread or process may have created the folder since
        // the lstat.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            throw VaultError::posix(errno, folder);
    }
}

QString AttachmentVault::url(const QString& relativePath) const
{
    return confinedPath(relativePath);
}

bool AttachmentVault::fileExists(const QString& relativePath) const
{
    try {
        return vaultfiles::exists(confinedPath(relativePath));
    } catch (const VaultError&) {
        // A path that leaves the vault reads as a missing file, so callers need not handle an
        // exception.
        return false;
    }
}

QString AttachmentVault::scratchFile(const QString& prefix) const
{
    // The random part keeps simultaneous imports with the same prefix apart.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return m_scratch + QLatin1Char('/') + prefix + QLatin1Char('-') + uuid;
}

QString AttachmentVault::placeIntoBlobPath(const QString& source, const BlobID& blobID,
                                           const std::optional<QString>& name, bool move) const
{
    const QString relative = relativePath(blobID, name);
    const QString destination = confinedPath(relative);
    makePrivateFolder(QFileInfo(destination).path());
    // QFile::rename and QFile::copy refuse an existing destination, and the same blob with the
    // same extension maps to the same path, so a repeated import has to clear it first.
    vaultfiles::removeItem(destination);
    const bool placed = move ? QFile::rename(source, destination) : QFile::copy(source, destination);
    if (!placed)
        throw VaultError::io(QStringLiteral("无法放入附件库: %1").arg(relative));
    vaultfiles::makePrivateFile(destination);
    return relative;
}

QString AttachmentVault::importFile(const QString& source, const BlobID& blobID,
                                    const std::optional<QString>& name) const
{
    return placeIntoBlobPath(source, blobID, name, false);
}

QString AttachmentVault::moveFile(const QString& source, const BlobID& blobID, const std::optional<QString>& name) const
{
    return placeIntoBlobPath(source, blobID, name, true);
}

QString AttachmentVault::importFavoriteFile(const QString& source, QByteArrayView blobIDBytes,
                                            const std::optional<QString>& name) const
{
    const BlobID blobID = BlobID::fromBytes(blobIDBytes);
    // Same layout as the blob area, one level down. "favorites" is neither a two-digit blob folder
    // nor under files/, so pruning and the stale sweep leave it alone.
    const QString relative = QStringLiteral("favorites/") + relativePath(blobID, name);
    const QString destination = confinedPath(relative);
    makePrivateFolder(QFileInfo(destination).path());
    // The same file reached by another path text (a linked data folder) is already in place.
    struct stat sourceInfo {};
    struct stat destinationInfo {};
    // stat follows a linked source to the real file, while lstat judges the destination entry
    // itself. Equal device and inode numbers mean one file; a missing destination fails the test
    // and the copy goes ahead.
    if (::stat(QFile::encodeName(source).constData(), &sourceInfo) == 0
        && ::lstat(QFile::encodeName(destination).constData(), &destinationInfo) == 0
        && sourceInfo.st_dev == destinationInfo.st_dev && sourceInfo.st_ino == destinationInfo.st_ino)
        return relative;
    // Copied aside and renamed over the old file, so a failed copy loses nothing.
    const QString copy = scratchFile(QStringLiteral("favorite"));
    if (!QFile::copy(source, copy)) {
        vaultfiles::removeItem(copy);
        throw VaultError::io(QStringLiteral("无法放入附件库: %1").arg(relative));
    }
    vaultfiles::makePrivateFile(copy);
    // The POSIX rename replaces an existing destination in one step, which QFile::rename would
    // refuse to do.
    if (::rename(QFile::encodeName(copy).constData(), QFile::encodeName(destination).constData()) != 0) {
        // Saved before the cleanup, which may overwrite errno.
        const int code = errno ? errno : EIO;
        vaultfiles::removeItem(copy);
        throw VaultError::posix(code, destination);
    }
    return relative;
}

// Moves the source into its month folder under a readable name. If "a.pdf" is taken it tries
// "a(1).pdf" and so on up to "a(9999).pdf", then gives up with fileExists.
QString AttachmentVault::storeDatedFile(const QString& source, const std::optional<QString>& name,
                                        const QDateTime& date) const
{
    constexpr int attempts = 10000;
    const QString folder = datedFolder(date);
    const QString absoluteFolder = confinedPath(folder);
    makePrivateFolder(absoluteFolder);
    const SanitizedName sanitized = sanitizedFileName(name);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString candidate = candidateFileName(sanitized, attempt);
        const QString path = QDir::cleanPath(absoluteFolder + QLatin1Char('/') + candidate);
        // The name must still sit directly in the month folder after cleaning; a separator or dot
        // segment in it would change the parent.
        if (candidate == QLatin1String(".") || candidate == QLatin1String("..") || QFileInfo(path).path() != absoluteFolder)
            throw VaultError::invalidFileName(candidate);
        const QByteArray encoded = QFile::encodeName(path);
        // Creating the file with O_EXCL claims the name: if anything is already there the call
        // fails with EEXIST and the next candidate is tried. The rename below then replaces only
        // this empty placeholder.
        const int fd = ::open(encoded.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw VaultError::posix(errno ? errno : EIO, path);
        }
        ::close(fd);
        if (::rename(QFile::encodeName(source).constData(), encoded.constData()) != 0) {
            // A source on another file system ends up here, since rename cannot cross over. The
            // placeholder is removed so the name becomes free again.
            const int code = errno ? errno : EIO;
            ::unlink(encoded.constData());
            throw VaultError::posix(code, path);
        }
        vaultfiles::makePrivateFile(path);
        return folder + QLatin1Char('/') + candidate;
    }
    throw VaultError::fileExists(candidateFileName(sanitized, 0));
}

QString AttachmentVault::storeFile(const QString& source, const BlobID& blobID, const std::optional<QString>& name,
                                   const QDateTime& date) const
{
    try {
        return storeDatedFile(source, name, date);
    } catch (const std::exception&) {
        // A failed rename leaves the source where it was, so it can still be moved to its blob
        // path. That path needs no free name, and QFile::rename can fall back to copying across
        // file systems.
        return moveFile(source, blobID, name);
    }
}

QString AttachmentVault::importNamedFile(const QString& source, const BlobID& blobID,
                                         const std::optional<QString>& name, const QDateTime& date) const
{
    // storeFile moves what it is given, so it gets a scratch copy and the caller's source stays in
    // place.
    const QString copy = scratchFile(QStringLiteral("named"));
    if (!QFile::copy(source, copy))
        throw VaultError::io(QStringLiteral("无法复制到临时文件: %1").arg(source));
    try {
        const QString relative = storeFile(copy, blobID, name, date);
        vaultfiles::removeItem(copy);
        return relative;
    } catch (...) {
        vaultfiles::removeItem(copy);
        throw;
    }
}

} // namespace tessarin
