/*
 * Turns pasted image data into a file of its own and later recognises and deletes such files. The
 * folder's name and place are the sole mark of a pasted file, so writing and recognising must
 * agree on both.
 */
#include "Tessarin/Chat/Conversation/StandInComposerPaste.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QUuid>

namespace tessarin::ComposerPaste {

namespace {
const QString folderPrefix = QStringLiteral("tessarin-pasted-");
}

std::optional<QUrl> writePastedImage(const QByteArray& data, const QString& mimeType)
{
    QByteArray png = data;
    if (mimeType != QLatin1String("image/png")) {
        const QImage image = QImage::fromData(data);
        // Data that Qt cannot decode yields no file.
        if (image.isNull())
            return std::nullopt;
        png.clear();
        QBuffer buffer(&png);
        if (!image.save(&buffer, "PNG"))
            return std::nullopt;
    }
    QDir temp(QDir::tempPath());
    const QString folder = folderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The permissions are given at creation, and mkdir fails if the folder already exists.
    if (!temp.mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return std::nullopt;
    // The time is written with dots, as in "09.05.07", because Windows forbids colons in file
    // names.
    const QString name = QStringLiteral("截图 ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"))
                         + QStringLiteral(".png");
    QSaveFile file(temp.filePath(folder + QLatin1Char('/') + name));
    // QSaveFile puts the file in place only on commit; after any failure, a short write included,
    // the folder is removed again.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        QDir(temp.filePath(folder)).removeRecursively();
        return std::nullopt;
    }
    QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    return QUrl::fromLocalFile(file.fileName());
}

bool isPastedFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo file(url.toLocalFile());
    const QFileInfo folder(file.absolutePath());
    // Both sides are made canonical because the temporary path may run through a link.
    return folder.fileName().startsWith(folderPrefix)
           && QFileInfo(folder.absolutePath()).canonicalFilePath() == QFileInfo(QDir::tempPath()).canonicalFilePath();
}

void removePastedFile(const QUrl& url)
{
    // The whole folder is deleted, so this check must come first to spare the user's own files.
    if (isPastedFile(url))
        QDir(QFileInfo(url.toLocalFile()).absolutePath()).removeRecursively();
}

} // namespace tessarin::ComposerPaste
