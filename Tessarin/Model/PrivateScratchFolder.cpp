/*
 * Hands out one folder per piece of work under a private root and deletes such folders again,
 * keeping no state outside the file system. makeFolder has prepareRoot vet the root before it
 * creates anything. removeFolderOf deletes only what folderOf accepts, and sweep clears every
 * matching folder at once. Both ways of deleting pass through isOwnedRealFolder.
 */
#include "Tessarin/Model/PrivateScratchFolder.h"

#include "Tessarin/Model/AppModel.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace tessarin::PrivateScratchFolder {

namespace {
constexpr auto privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
}

QString root(const QString& purpose)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(base).filePath(QStringLiteral("tessarin%1-%2").arg(AppModel::instanceSuffix(), purpose));
}

bool isOwnedRealFolder(const QString& path)
{
    // lstat describes a link itself and not its target, so a link to a folder fails the S_ISDIR
    // test below.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

bool prepareRoot(const QString& root)
{
    // exists() follows links and reports a dangling one as missing; isSymLink() catches that case,
    // so mkpath is not tried on it.
    if (!QFileInfo::exists(root) && !QFileInfo(root).isSymLink()) {
        if (!QDir().mkpath(root))
            return false;
        QFile::setPermissions(root, privateFolder);
    }
    // A folder someone else made, or a link planted in its place, is never used.
    return isOwnedRealFolder(root) && QFile::setPermissions(root, privateFolder);
}

std::optional<QString> makeFolder(const QString& root, const QString& prefix)
{
    if (!prepareRoot(root))
        return std::nullopt;
    const QString folder = QDir(root).filePath(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!QDir().mkdir(folder, privateFolder))
        return std::nullopt;
    return folder;
}

std::optional<QString> folderOf(const QUrl& file, const QString& root, const QString& prefix)
{
    if (!file.isLocalFile())
        return std::nullopt;
    // Cleaning first resolves "..": root/prefixA/../x becomes root/x, whose folder is the root and
    // not prefixA.
    const QString folder = QFileInfo(QDir::cleanPath(file.toLocalFile())).path();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.fileName().startsWith(prefix))
        return std::nullopt;
    const QString rootPath = QFileInfo(QDir::cleanPath(root)).canonicalFilePath();
    // A missing path has an empty canonical form, so without the first test two missing folders
    // would compare equal.
    if (rootPath.isEmpty() || QFileInfo(folderInfo.path()).canonicalFilePath() != rootPath)
        return std::nullopt;
    // Only a real folder of ours: a symbolic link named like one is left alone.
    if (!isOwnedRealFolder(folder))
        return std::nullopt;
    return folder;
}

void removeFolderOf(const QUrl& file, const QString& root, const QString& prefix)
{
    if (const std::optional<QString> folder = folderOf(file, root, prefix))
        QDir(*folder).removeRecursively();
}

// Cannot tell a leftover from a folder still in use, so it has to run before this run makes
// folders with the same prefix.
void sweep(const QString& root, const QString& prefix)
{
    if (!isOwnedRealFolder(root))
        return;
    const QDir dir(root);
    const auto names = dir.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString folder = dir.filePath(name);
        if (isOwnedRealFolder(folder))
            QDir(folder).removeRecursively();
    }
}

} // namespace tessarin::PrivateScratchFolder
