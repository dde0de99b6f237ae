/*
 * Connects a chat message's file attachment to the preview windows. open() checks the category,
 * builds a request and hands it to the model's FilePreviewWindows, which windows() creates on
 * first need. The request is a bundle of callbacks: resolving goes through resolveCopy() and
 * makePrivateCopy() to a scratch copy, releasing removes that copy again, and the other actions
 * reach the stored file through withLocalFile() or call the model. Callbacks that need the model
 * hold it through a QPointer, because a request may outlive it, and test it again after a wait.
 */
#include "Tessarin/Attachments/Preview/ChatAttachmentPreview.h"

#include "Tessarin/Attachments/AttachmentReveal.h"
#include "Tessarin/Attachments/AttachmentSaveAs.h"
#include "Tessarin/Attachments/Preview/FilePreviewWindow.h"
#include "Tessarin/Attachments/Preview/Web/SandboxedDocumentPreview.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/AttachmentPreviewCategory.h"
#include "Tessarin/Model/PrivateScratchFolder.h"
#include "TessarinKit/Session/OffMainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace tessarin {

namespace ChatAttachmentPreview {

namespace {
// Thrown for a missing model, a requested stop and a failed copy alike, so the receiver learns
// only that there is no file to show.
struct CopyFailed : std::runtime_error {
    CopyFailed() : std::runtime_error("the preview copy could not be made") {}
};

// Runs `operation` with the stored file, downloading it first; a failure is the banner.
QCoro::Task<void> withLocalFile(QPointer<AppModel> model, BlobID blob, std::function<void(const QUrl&)> operation)
{
    if (!model)
        co_return;
    QUrl file;
    QString failure;
    try {
        QCoro::Task<QUrl> fetching = model->attachmentFileURL(blob);
        file = co_await std::move(fetching);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        // An error with an empty text becomes "?", because an empty `failure` means success below
        // and would run the operation with an empty URL.
        if (failure.isEmpty())
            failure = QStringLiteral("?");
    }
    if (!model)
        co_return;
    if (!failure.isEmpty()) {
        model->setBanner(AppBanner::warning(QCoreApplication::translate("ChatAttachmentPreview", "文件操作失败：") + failure));
        co_return;
    }
    operation(file);
}

// The stop is looked at once, between download and copy. One requested while the copy is being
// written goes unnoticed: the copy is still yielded, and FilePreviewState::resolve() then releases
// it as outdated.
QCoro::Task<QUrl> resolveCopy(QPointer<AppModel> model, BlobID blob, QString extension, QString root, std::stop_token stop)
{
    if (!model)
        throw CopyFailed();
    QCoro::Task<QUrl> fetching = model->attachmentFileURL(blob);
    const QUrl stored = co_await std::move(fetching);
    // The download goes on into the store; a copy for a preview that moved on would only be
    // removed again.
    if (stop.stop_requested())
        throw CopyFailed();
    QCoro::Task<QUrl> copying = makePrivateCopy(stored.toLocalFile(), extension, root);
    const QUrl copy = co_await std::move(copying);
    co_return copy;
}
} // namespace

QString defaultRoot()
{
    return PrivateScratchFolder::root(QStringLiteral("preview"));
}

// The strings are taken by value so that they live in the coroutine frame across the wait. The
// work reports failure as an empty string, which becomes the exception here once the wait is over.
QCoro::Task<QUrl> makePrivateCopy(QString source, QString extension, QString root)
{
    auto work = [source, extension, root]() -> QString {
        const std::optional<QString> folder = PrivateScratchFolder::makeFolder(root, folderPrefix);
        if (!folder)
            return {};
        // The peer's file name never becomes part of a path: only a plain extension is kept.
        static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,10}$"));
        // For example "pdf" gives preview.pdf, while an empty extension, one with capitals or one
        // of eleven letters fails the pattern and gives plain preview.
        const QString name = plain.match(extension).hasMatch() ? QStringLiteral("preview.") + extension
                                                               : QStringLiteral("preview");
        const QString copy = QDir(*folder).filePath(name);
        if (!QFile::copy(source, copy) || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner)) {
            // Either step may have left a file behind, so the whole new folder goes; it was made
            // for this copy alone.
            QDir(*folder).removeRecursively();
            return {};
        }
        return copy;
    };
    auto copying = offMainThread(std::move(work));
    const QString copy = co_await copying;
    if (copy.isEmpty())
        throw CopyFailed();
    co_return QUrl::fromLocalFile(copy);
}

void removePrivateCopy(const QUrl& copy, const QString& root)
{
    PrivateScratchFolder::removeFolderOf(copy, root, folderPrefix);
}

void sweep(const QString& root)
{
    PrivateScratchFolder::sweep(root, folderPrefix);
}

FilePreviewRequest request(AppModel* model, const BlobID& blob, const QString& fileName, const MessageRecord& message,
                           const QString& scratchRoot, ForwardMessage forward)
{
    QPointer<AppModel> safe(model);
    FilePreviewRequest request;
    request.fileName = fileName;
    if (model) {
        const auto found = model->attachments().constFind(blob);
        if (found != model->attachments().constEnd())
            request.byteCount = found->size;
    }
    const QString extension = attachmentPreviewExtension(fileName);
    // The captures are passed by value into resolveCopy(), so the running task does not depend on
    // this function object staying alive.
    request.resolveURL = [safe, blob, extension, scratchRoot](std::stop_token stop) {
        return resolveCopy(safe, blob, extension, scratchRoot, std::move(stop));
    };
    // Takes the same root as the resolution above, so a copy is looked for where it was made.
    request.releaseURL = [scratchRoot](const QUrl& copy) { removePrivateCopy(copy, scratchRoot); };
    if (forward)
        request.actions.forward = [forward = std::move(forward), message] { forward(message); };
    request.actions.favorite = [safe, message] {
        if (safe)
            safe->favoriteMessage(message); // reports its outcome itself
    };
    // The returned task is dropped here and in the actions below: a QCoro task starts at once and
    // runs on without its handle.
    request.actions.saveAs = [safe, blob, fileName] {
        withLocalFile(safe, blob, [safe, fileName](const QUrl& file) {
            presentAttachmentSaveAs({AttachmentSaveItem{file, fileName}}, safe);
        });
    };
    request.actions.reveal = [safe, blob] {
        withLocalFile(safe, blob, [safe](const QUrl& file) { revealAttachmentFile(file, safe); });
    };
    request.actions.openExternal = [safe, blob] {
        withLocalFile(safe, blob, [safe](const QUrl& file) {
            if (safe)
                safe->openAttachmentFile(file); // reports a failure itself
        });
    };
    request.actions.openWith = [safe, blob](const QString& application) {
        withLocalFile(safe, blob, [safe, application](const QUrl& file) {
            if (safe)
                safe->openAttachmentFile(file, application); // reports a failure itself
        });
    };
    return request;
}

FilePreviewWindows* windows(AppModel* model)
{
    if (!model)
        return nullptr;
    // The collection is found again as a direct child of the model, so each model has its own and
    // no separate pointer has to be kept.
    auto* found = model->findChild<FilePreviewWindows*>(QString(), Qt::FindDirectChildrenOnly);
    if (!found) {
        found = new FilePreviewWindows([] { return makeSandboxedDocumentPreview(WebEngineSandbox::current()); }, model,
                                       FileApplications::system());
        // Signed out: the account's documents do not stay on screen.
        QObject::connect(model, &AppModel::identityChanged, found, [model, found] {
            if (!model->identity())
                found->closeAll();
        });
    }
    return found;
}

bool open(AppModel* model, const BlobID& blob, const QString& fileName, const MessageRecord& message,
          ForwardMessage forward)
{
    const AttachmentPreviewCategory category = attachmentPreviewCategory(fileName);
    if (!model || category == AttachmentPreviewCategory::image || category == AttachmentPreviewCategory::none)
        return false;
    windows(model)->show(request(model, blob, fileName, message, defaultRoot(), std::move(forward)));
    return true;
}

} // namespace ChatAttachmentPreview
} // namespace tessarin
