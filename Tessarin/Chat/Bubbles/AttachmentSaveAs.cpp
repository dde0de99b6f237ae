/*
 * Asks where attachments should go and copies them there before returning. One item goes through a
 * save dialog; several go into one folder, each name first made unique there. A copy is read in
 * chunks and reaches its target only at the commit, and failures are gathered into one banner.
 */
#include "Tessarin/Chat/Bubbles/AttachmentSaveAs.h"

#include "Tessarin/Model/AppModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace tessarin {

QString uniqueFileName(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    if (!dir.exists(name))
        return name;
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // Only the last suffix is split off: a taken "a.tar.gz" gives the base "a.tar" and then
    // "a.tar(1).gz".
    const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    for (int n = 1;; ++n) {
        const QString candidate = suffix.isEmpty() ? QStringLiteral("%1(%2)").arg(base).arg(n)
                                                   : QStringLiteral("%1(%2).%3").arg(base).arg(n).arg(suffix);
        if (!dir.exists(candidate))
            return candidate;
    }
}

bool saveAttachmentCopy(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // A new file gets the user's usual permissions; a plain copy would keep the vault's 0600.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(chunk);
        if (bytes.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(bytes) != bytes.size())
            return false;
    }
    // The commit renames the temporary file over the target; each earlier return drops it and
    // leaves an existing target as it was.
    return out.commit();
}

void presentAttachmentSaveAs(const QList<AttachmentSaveItem>& items, AppModel* model)
{
    if (items.isEmpty())
        return;
    bool failed = false;
    if (items.size() == 1) {
        const AttachmentSaveItem& item = items.first();
        const QString target = QFileDialog::getSaveFileName(nullptr, QString(), item.name);
        // A cancelled dialog is no failure, so no banner is shown.
        if (target.isEmpty())
            return;
        failed = !saveAttachmentCopy(item.source.toLocalFile(), target);
    } else {
        const QString folder =
            QFileDialog::getExistingDirectory(nullptr, QCoreApplication::translate("AttachmentSaveAs", "保存"));
        if (folder.isEmpty())
            return;
        // Copies run one by one, so a second "a.txt" finds the first already written and becomes
        // "a(1).txt".
        for (const AttachmentSaveItem& item : items) {
            // Only the file's own name: a name from a peer never leads out of the chosen folder.
            const QString name = uniqueFileName(folder, QFileInfo(item.name).fileName());
            if (!saveAttachmentCopy(item.source.toLocalFile(), QDir(folder).filePath(name)))
                failed = true;
        }
    }
    if (failed && model)
        model->setBanner(AppBanner::warning(QCoreApplication::translate("AttachmentSaveAs", "保存失败")));
}

} // namespace tessarin
