#include "Tessarin/Model/SettingsStorageUsage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace tessarin {

SettingsStorageUsage SettingsStorageUsage::measure(const QString& dataDirectory)
{
    SettingsStorageUsage usage;
    const QString root = QDir::cleanPath(dataDirectory);
    const QString attachments = root + QStringLiteral("/Attachments/");
    const QStringList databaseFiles{root + QStringLiteral("/chat.db"), root + QStringLiteral("/chat.db-wal"),
                                    root + QStringLiteral("/chat.db-shm")};
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const qint64 size = QFileInfo(path).size();
        if (databaseFiles.contains(path))
            usage.databaseBytes += size;
        else if (path.startsWith(attachments))
            usage.attachmentBytes += size;
        else
            usage.otherBytes += size;
    }
    return usage;
}

} // namespace tessarin
