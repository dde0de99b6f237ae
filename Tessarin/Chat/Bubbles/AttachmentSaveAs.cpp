#include "Tessarin/Chat/Bubbles/AttachmentSaveAs.h"

#include "Tessarin/Model/AppModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace tessarin {

QString uniqueFileName(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    if (!dir.exists(name))
        return name;
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    for (int n = 1;; ++n) {
        const QString candidate = suffix.isEmpty() ? QStringLiteral("%1(%2)").arg(base).arg(n)
                                                   : QStringLiteral("%1(%2).%3").arg(base).arg(n).arg(suffix);
        if (!dir.exists(candidate))
            return candidate;
    }
}

void presentAttachmentSaveAs(const QList<AttachmentSaveItem>& items, AppModel* model)
{
    if (items.isEmpty())
        return;
    bool failed = false;
    if (items.size() == 1) {
        const AttachmentSaveItem& item = items.first();
        const QString target = QFileDialog::getSaveFileName(nullptr, QString(), item.name);
        if (target.isEmpty())
            return;
        QFile::remove(target);
        failed = !QFile::copy(item.source.toLocalFile(), target);
    } else {
        const QString folder =
            QFileDialog::getExistingDirectory(nullptr, QCoreApplication::translate("AttachmentSaveAs", "保存"));
        if (folder.isEmpty())
            return;
        for (const AttachmentSaveItem& item : items) {
            // Only the file's own name: a name from a peer never leads out of the chosen folder.
            const QString name = uniqueFileName(folder, QFileInfo(item.name).fileName());
            if (!QFile::copy(item.source.toLocalFile(), QDir(folder).filePath(name)))
                failed = true;
        }
    }
    if (failed && model)
        model->setBanner(AppBanner::warning(QCoreApplication::translate("AttachmentSaveAs", "保存失败")));
}

} // namespace tessarin
