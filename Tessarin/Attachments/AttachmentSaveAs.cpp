/*
 * Saves copies of message attachments to where the user points. The dialog's choice becomes a list
 * of source and target pairs, which an AttachmentSaveJob passes one by one to saveAttachmentCopy.
 * The dialog does not block, so the model may be gone when the choice arrives and is only held
 * weakly until then. From there the model owns the job and shows a banner if a copy failed.
 */
#include "Tessarin/Attachments/AttachmentSaveAs.h"
#include "Tessarin/Attachments/AttachmentSaveJob.h"
#include "Tessarin/Attachments/UniqueFileName.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Preferences/FileDialogFolder.h"
#include "TessarinKit/Vault/AttachmentVault.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QSaveFile>

namespace tessarin {

QString safeSaveName(const AttachmentSaveItem& item)
{
    // A name made only of spaces counts as blank. The fallback goes through the same cleaning as a
    // given name.
    const QString wanted = item.name.trimmed().isEmpty() ? item.source.fileName() : item.name;
    return AttachmentVault::candidateFileName(AttachmentVault::sanitizedFileName(wanted), 0);
}

bool saveAttachmentCopy(const QString& source, const QString& target, std::stop_token stop, QString* error)
{
    // Must run while the file still holds its error, so each failing step returns through it at
    // once. A requested stop does not pass here and leaves `error` untouched.
    const auto failed = [error](const QFileDevice& file) {
        if (error)
            *error = file.errorString();
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(in);
    // A new file gets the user's usual permissions; a plain copy would keep the vault's 0600.
    QSaveFile out(target);
    // QSaveFile writes to a temporary file, and each return before commit() discards it, so an
    // existing target keeps its old content.
    if (!out.open(QIODevice::WriteOnly))
        return failed(out);
    // One MiB at a time bounds the memory used and sets how often a stop is noticed.
    constexpr qint64 chunk = 1 << 20;
    while (!in.atEnd()) {
        if (stop.stop_requested()) {
            out.cancelWriting();
            return false;
        }
        const QByteArray bytes = in.read(chunk);
        // An empty read alone is no failure; only the device's error tells a broken read from the
        // end of the file.
        if (bytes.isEmpty() && in.error() != QFileDevice::NoError)
            return failed(in);
        if (out.write(bytes) != bytes.size())
            return failed(out);
    }
    // Only commit() puts the copy in the target's place, and it also reports write errors that
    // surfaced late.
    return out.commit() || failed(out);
}

namespace {

void startCopies(QList<AttachmentSaveJob::Copy> copies, AppModel* model)
{
    // The model owns the job, so quitting or signing out stops a copy that is still running.
    QObject* owner = model ? static_cast<QObject*>(model) : QCoreApplication::instance();
    auto* job = new AttachmentSaveJob(std::move(copies), owner);
    if (model) {
        QObject::connect(job, &AttachmentSaveJob::finished, model, [model](bool anyFailed) {
            if (anyFailed)
                model->setBanner(AppBanner::warning(QCoreApplication::translate("AttachmentSaveAs", "保存失败")));
        });
    }
    job->start();
}

} // namespace

QFileDialog* presentAttachmentSaveAs(const QList<AttachmentSaveItem>& items, AppModel* model)
{
    if (items.isEmpty())
        return nullptr;
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    FileDialogFolder::follow(dialog, QStandardPaths::DownloadLocation);
    if (items.size() == 1) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(safeSaveName(items.first()));
    } else {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, QCoreApplication::translate("AttachmentSaveAs", "保存"));
    }
    QPointer<AppModel> safeModel(model);
    // `hadModel` tells a caller that passed no model, where saving goes on without a banner, from
    // a model destroyed while the dialog was open, where nothing is saved.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [items, safeModel, hadModel = model != nullptr](
                                                                     const QString& chosen) {
        if (chosen.isEmpty() || (hadModel && !safeModel))
            return;
        QList<AttachmentSaveJob::Copy> copies;
        if (items.size() == 1) {
            copies.append({items.first().source.toLocalFile(), chosen});
        } else {
            // All names are chosen before the first copy is written, so the disk cannot show a
            // clash between two items both called a.pdf; `taken` is carried from item to item for
            // that.
            QSet<QString> taken;
            for (const AttachmentSaveItem& item : items) {
                const QString name = uniqueFileName(chosen, safeSaveName(item), taken);
                copies.append({item.source.toLocalFile(), QDir(chosen).filePath(name)});
            }
        }
        startCopies(std::move(copies), safeModel.data());
    });
    dialog->open();
    return dialog;
}

} // namespace tessarin
