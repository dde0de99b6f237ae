/*
 * Pasted picture data becomes a PNG file on disk here, and such files are removed here again. Each
 * file gets a folder of its own under a root kept to the current user. The write functions bring
 * the data to PNG and hand it to makePastedFileURL, which prepares the root before it creates the
 * folder and file; a failure comes back as an empty optional. Removal goes by the folder's prefix,
 * parent and owner, so callers may pass URLs of ordinary files and those stay.
 */
#include "Tessarin/Chat/Composer/ComposerPaste.h"

#include "Tessarin/Model/AppModel.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace tessarin::ComposerPaste {

namespace {

constexpr auto privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// lstat describes a link itself instead of its target, so a link to a folder fails the S_ISDIR
// test.
bool isOwnedRealFolder(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// With an empty format QImageReader works out the type from the data.
std::optional<QByteArray> encodePNG(const QByteArray& data, const QByteArray& format = {})
{
    QBuffer input;
    input.setData(data);
    QImageReader reader(&input, format);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    if (!QImageWriter(&output, "png").write(image))
        return std::nullopt;
    return png;
}

} // namespace

QString defaultRoot()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The runtime location can be empty where the session has no such folder; the cache folder
    // then serves.
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(base).filePath(QStringLiteral("tessarin%1-pasted").arg(AppModel::instanceSuffix()));
}

bool preparePrivateRoot(const QString& root)
{
    // exists() follows links and is false for a dangling one, so the link test keeps mkpath away
    // from it.
    if (!QFileInfo::exists(root) && !QFileInfo(root).isSymLink()) {
        if (!QDir().mkpath(root))
            return false;
        QFile::setPermissions(root, privateFolder);
    }
    // A folder someone else made, or a link planted in its place, is never used.
    return isOwnedRealFolder(root) && QFile::setPermissions(root, privateFolder);
}

// Dots stand between the parts of the time: 09:07:02 with the extension png ends the name in
// "09.07.02.png".
QString pastedFileName(const QDateTime& localTime, const QString& extension)
{
    // QDateTime::toString with a format uses the C locale, so digits and the Gregorian calendar.
    return QStringLiteral("截图 ") + localTime.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + QLatin1Char('.') +
           extension;
}

// Two pastes within one second get the same file name, and the UUID in the folder name keeps them
// apart.
std::optional<QUrl> makePastedFileURL(const QByteArray& data, const QString& extension, const QString& root,
                                      const QDateTime& now)
{
    if (!preparePrivateRoot(root))
        return std::nullopt;
    const QString folder = QDir(root).filePath(QLatin1String(folderPrefix) +
                                               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!QDir().mkdir(folder, privateFolder))
        return std::nullopt;
    const QString path = QDir(folder).filePath(pastedFileName(now, extension));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so a short write leaves no
    // partial picture under the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return std::nullopt;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QUrl::fromLocalFile(path);
}

std::optional<QUrl> writePastedImage(const QByteArray& data, const QString& mimeType, const QString& root)
{
    if (data.isEmpty())
        return std::nullopt;
    // PNG data is stored byte for byte without being decoded; other types go through encodePNG.
    if (mimeType == QLatin1String("image/png"))
        return makePastedFileURL(data, QStringLiteral("png"), root);
    const auto png = encodePNG(data);
    if (!png)
        return std::nullopt;
    return makePastedFileURL(*png, QStringLiteral("png"), root);
}

std::optional<QUrl> writePastedData(const QMimeData* pasteboard, const QString& root)
{
    if (!pasteboard)
        return std::nullopt;
    QByteArray data;
    // The order matters when several forms are offered: PNG needs no conversion, TIFF is next, and
    // Qt's own image is the last resort.
    if (pasteboard->hasFormat(QStringLiteral("image/png"))) {
        data = pasteboard->data(QStringLiteral("image/png"));
    } else if (pasteboard->hasFormat(QStringLiteral("image/tiff"))) {
        const auto png = encodePNG(pasteboard->data(QStringLiteral("image/tiff")), "tiff");
        if (!png)
            return std::nullopt;
        data = *png;
    } else if (pasteboard->hasImage()) {
        // An image this process put on the pasteboard arrives as Qt's own image form.
        QBuffer output(&data);
        output.open(QIODevice::WriteOnly);
        if (!QImageWriter(&output, "png").write(qvariant_cast<QImage>(pasteboard->imageData())))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (data.isEmpty())
        return std::nullopt;
    return makePastedFileURL(data, QStringLiteral("png"), root);
}

void removePastedFile(const QUrl& url, const QString& root)
{
    if (!url.isLocalFile())
        return;
    // The path is cleaned before its parent is taken, so ".." parts cannot make another folder
    // look like the parent.
    const QFileInfo file(QDir::cleanPath(url.toLocalFile()));
    const QString folder = file.path();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.fileName().startsWith(QLatin1String(folderPrefix)))
        return;
    // Both sides are made canonical, so a root reached through a link still matches. A missing
    // root gives an empty path and ends the removal.
    const QString rootPath = QFileInfo(QDir::cleanPath(root)).canonicalFilePath();
    if (rootPath.isEmpty() || QFileInfo(folderInfo.path()).canonicalFilePath() != rootPath)
        return;
    // Only a real folder of ours: a symbolic link named like one is left alone.
    if (!isOwnedRealFolder(folder))
        return;
    QDir(folder).removeRecursively();
}

void sweep(const QString& root)
{
    if (!isOwnedRealFolder(root))
        return;
    const QDir dir(root);
    // The listing can include links to folders, so each entry is checked again before it is
    // removed with its contents.
    const auto names = dir.entryList({QLatin1String(folderPrefix) + QLatin1Char('*')},
                                     QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString folder = dir.filePath(name);
        if (isOwnedRealFolder(folder))
            QDir(folder).removeRecursively();
    }
}

} // namespace tessarin::ComposerPaste
