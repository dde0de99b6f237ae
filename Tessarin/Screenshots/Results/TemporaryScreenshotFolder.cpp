#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"

#include "Tessarin/App/PrivateScratchFolder.h"

#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

namespace tessarin {

namespace TemporaryScreenshotFolder {

QString defaultRoot()
{
    return PrivateScratchFolder::root(QStringLiteral("screenshots"));
}

std::optional<QUrl> write(const QImage& picture, const QString& root)
{
    if (picture.isNull())
        return std::nullopt;
    const std::optional<QString> folder = PrivateScratchFolder::makeFolder(root, QLatin1String(folderPrefix));
    if (!folder)
        return std::nullopt;
    const QString path = QDir(*folder).filePath(QString::fromUtf8(fileName));
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && QImageWriter(&file, "png").write(picture) && file.commit();
    if (!written) {
        QDir(*folder).removeRecursively();
        return std::nullopt;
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
