/*
 * Stores a finished picture in a new folder of its own and returns the file's URL. The folder
 * prefix and the root are what sweep() and removeTemporaryScreenshot() later go by, so both must
 * get the root that write() was given.
 */
#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"

#include "Tessarin/Model/PrivateScratchFolder.h"
#include "Tessarin/Screenshots/Results/ScreenshotImageFile.h"

#include <QCoreApplication>
#include <QDir>

namespace tessarin {

namespace TemporaryScreenshotFolder {

QString defaultRoot()
{
    return PrivateScratchFolder::root(QStringLiteral("screenshots"));
}

std::optional<QUrl> write(const QImage& picture, const QString& root, QString* failure)
{
    const auto fail = [failure](const QString& reason) -> std::optional<QUrl> {
        if (failure)
            *failure = reason;
        return std::nullopt;
    };
    // Checked before a folder is made, so nothing needs clearing; the reason stays empty.
    if (picture.isNull())
        return fail({});
    const std::optional<QString> folder = PrivateScratchFolder::makeFolder(root, QLatin1String(folderPrefix));
    if (!folder)
        return fail(QCoreApplication::translate("TemporaryScreenshotFolder", "无法创建截图的临时文件夹。"));
    const QString path = QDir(*folder).filePath(QString::fromUtf8(fileName));
    if (const std::optional<QString> reason = ScreenshotImageFile::writePNG(picture, path)) {
        // The folder was made for this picture alone, so whatever part of the file was written
        // goes with it.
        QDir(*folder).removeRecursively();
        return fail(*reason);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QUrl::fromLocalFile(path);
}

void sweep(const QString& root)
{
    PrivateScratchFolder::sweep(root, QLatin1String(folderPrefix));
}

} // namespace TemporaryScreenshotFolder

void removeTemporaryScreenshot(const QUrl& url, const QString& root)
{
    PrivateScratchFolder::removeFolderOf(url, root, QLatin1String(TemporaryScreenshotFolder::folderPrefix));
}

} // namespace tessarin
