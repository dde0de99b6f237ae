/*
 * Adds up file sizes below the data folder in a single walk, putting each file in exactly one of
 * three sums: attachments, database (names such as chat.db-wal included) or other.
 */
#include "Tessarin/Model/SettingsStorageUsage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace tessarin {

SettingsStorageUsage SettingsStorageUsage::measure(const QString& dataDirectory)
{
    SettingsStorageUsage usage;
    const QString root = QDir::cleanPath(dataDirectory);
    // The closing slash keeps a sibling such as "AttachmentsOld" out of the match; cleanPath has
    // removed any trailing slash from the root.
    const QString attachments = root + QStringLiteral("/Attachments/");
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QFileInfo info = files.fileInfo();
        if (!info.isFile() || info.isSymLink())
            continue;
        // The vault comes first: a file in it counts as an attachment whatever its name.
        if (path.startsWith(attachments))
            usage.attachmentBytes += info.size();
        else if (info.fileName().startsWith(QLatin1String("chat.db")))
            usage.databaseBytes += info.size();
        else
            usage.otherBytes += info.size();
    }
    return usage;
}

} // namespace tessarin
