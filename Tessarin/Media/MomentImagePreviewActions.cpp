/*
 * Offers the actions on the selected medium by title and runs them one at a time as QCoro
 * coroutines. A chosen title passes from triggerAction through runOperation to runOperationTask,
 * which marks the shared state busy, starts the matching coroutine and turns a failure into a
 * message box. Forwarding, favouriting, the default viewer and the separate window work on a
 * temporary file from exportFileURL; the other actions decode the picture or read the medium
 * directly. The viewer can go during any wait, so the coroutines hold QPointers and a shared
 * cancel flag and check them on resuming.
 */
#include "Tessarin/Media/MomentImagePreviewActions.h"

#include "Tessarin/Media/MediaViewerActions.h"
#include "Tessarin/Media/MediaViewerEditing.h"
#include "Tessarin/Media/MediaViewerFailure.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Media/MediaViewerWindow.h"
#include "Tessarin/Model/CancellationCheck.h"
#include "Tessarin/Preferences/FileDialogFolder.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextWindowController.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMessageBox>

namespace tessarin {

namespace {

// Called after a wait, with gone worked out by the caller from its own QPointers. Throwing unwinds
// the action to runOperationTask, which ends it without a message.
void throwIfCancelled(bool gone, const MediaViewerCancelFlag& cancelled)
{
    if (gone || cancelled->load())
        throw OperationCancelled();
}

} // namespace

// The view is the QObject parent, so this object dies with it, possibly while an operation is
// still waiting. That is why the coroutines below guard themselves with QPointer.
MomentImagePreviewActions::MomentImagePreviewActions(MediaViewerState* state, FavoriteAction onFavorite,
                                                     ForwardAction onForward, QWidget* view,
                                                     MediaViewerKeyboardCapture* capture)
    : QObject(view), m_view(view), m_state(state), m_onFavorite(std::move(onFavorite)),
      m_onForward(std::move(onForward)), m_editing(new MediaViewerEditing(capture, view))
{
    // Yields nullopt when the dialog is dismissed, which save() takes as a quiet end and not as a
    // failure.
    m_savePanel = [](QWidget* parent, const QString& suggested) -> std::optional<QUrl> {
        const QUrl proposed = QUrl::fromLocalFile(FileDialogFolder::proposedPath(suggested));
        const QUrl chosen = QFileDialog::getSaveFileUrl(parent, QString(), proposed);
        if (chosen.isEmpty())
            return std::nullopt;
        // Reached only once a file was chosen, so a dismissed dialog leaves the remembered folder
        // as it was.
        FileDialogFolder::remember(chosen.toLocalFile());
        return chosen;
    };
    // The bool matters: openWithDefaultViewer removes its temporary file and reports a failure
    // when it is false.
    m_launcher = [](const QUrl& file) { return QDesktopServices::openUrl(file); };
    m_printer = [](QWidget* parent, const QImage& picture) { return MediaViewerActions::printImage(picture, parent); };
}

// Only raises the flag; nothing is interrupted. The running operation notices at its next check,
// so a step already under way still finishes. A flag left over from a finished operation can be
// set again without effect.
void MomentImagePreviewActions::cancel()
{
    if (m_operationCancelled)
        m_operationCancelled->store(true);
}

QMessageBox* MomentImagePreviewActions::actionError() const
{
    return m_actionError;
}

// Builds the menu in display order, with "-" as the separator, and is also the test of what
// triggerAction accepts. A video with both callbacks gives 保存…, 复制视频文件, 转发, 收藏. An image with only
// the forward callback gives ten entries, two of them separators. Without a state or a selection
// the list is empty.
QStringList MomentImagePreviewActions::actionTitles() const
{
    QStringList titles;
    if (!m_state || !m_state->selection().selectedMedia())
        return titles;
    const bool image = m_state->isImageSelected();
    if (image)
        titles << tr("编辑") << tr("翻译") << tr("提取文字") << QStringLiteral("-");
    titles << tr("保存…") << (image ? tr("复制图片") : tr("复制视频文件"));
    if (image)
        titles << tr("打印…");
    if (m_onForward)
        titles << tr("转发");
    if (m_onFavorite)
        titles << tr("收藏");
    if (image)
        titles << QStringLiteral("-") << tr("用默认查看器打开");
    return titles;
}

// Matches on the translated text, so a title must be spelled the same here and in actionTitles;
// one added only there would be accepted and do nothing. True means the title is on offer now, not
// that work began: runOperation still ignores it while the state is busy.
bool MomentImagePreviewActions::triggerAction(const QString& title)
{
    if (!actionTitles().contains(title) || title == QLatin1String("-"))
        return false;
    // The runner calls the work at once, while this viewer is certainly there.
    if (title == tr("编辑"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return beginEditing(cancelled); });
    else if (title == tr("翻译") || title == tr("提取文字"))
        runOperation([this, translate = title == tr("翻译")](MediaViewerCancelFlag cancelled) {
            return openTextWindow(cancelled, translate);
        });
    else if (title == tr("保存…"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return save(cancelled); });
    else if (title == tr("打印…"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return print(cancelled); });
    else if (title == tr("复制图片") || title == tr("复制视频文件"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return copy(cancelled); });
    else if (title == tr("转发"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return forward(cancelled); });
    else if (title == tr("收藏"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return favorite(cancelled); });
    else if (title == tr("用默认查看器打开"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return openWithDefaultViewer(cancelled); });
    return true;
}

// The busy flag lives in the state and is set before the first wait, so a second click finds it
// set and is dropped, not queued.
void MomentImagePreviewActions::runOperation(Work work)
{
    if (!m_state || m_state->busy())
        return;
    // The returned task is let go on purpose of no result: a QCoro task runs on to its end without
    // its handle.
    runOperationTask(std::move(work));
}

// Wraps every operation: busy on, status cleared, work awaited, busy off, failure shown. It needs
// a live state on entry, which runOperation has checked. After the wait it touches only locals and
// guarded pointers, because this object may be gone.
QCoro::Task<void> MomentImagePreviewActions::runOperationTask(Work work)
{
    QPointer<MomentImagePreviewActions> self(this);
    QPointer<MediaViewerState> state = m_state;
    state->setBusy(true);
    if (state->status())
        state->setStatus(std::nullopt);
    // Each run gets a fresh flag, so cancelling an earlier operation cannot stop a later one. The
    // coroutine shares ownership and can still read it after this object has gone.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_operationCancelled = cancelled;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = work(cancelled);
        co_await std::move(running);
    } catch (...) {
        // Kept for later so that the busy mark below is cleared on success and failure alike.
        failure = std::current_exception();
    }
    if (state)
        state->setBusy(false);
    // Once the flag is raised even a genuine error stays silent, as does a cancellation thrown
    // without it.
    if (!self || !failure || cancelled->load() || isCancellation(failure))
        co_return;
    self->showActionError(mediaViewerFailureText(failure));
}

void MomentImagePreviewActions::showActionError(const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("操作未完成"), message, QMessageBox::NoButton, m_view);
    // Plain text keeps Qt from reading markup into the message.
    box->setTextFormat(Qt::PlainText);
    box->addButton(tr("好"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_actionError = box;
    // open() returns at once, so the box outlives this call and deletes itself when closed.
    box->open();
}

// Yields a temporary file that the caller must remove or hand on. It does not look at the cancel
// flag, so callers check after awaiting it and remove the file themselves if cancelled.
QCoro::Task<QUrl> MomentImagePreviewActions::exportFileURL()
{
    QPointer<MomentImagePreviewActions> self(this);
    MediaViewerImageLoader& loader = m_state ? m_state->loader() : MediaViewerImageLoader::shared();
    const std::optional<MomentPreviewMedia> selected = m_state ? m_state->selection().selectedMedia() : std::nullopt;
    // A turn exists only in the viewer, not in the file, so a turned image is decoded and written
    // out as a PNG. With turns() at 0, or for a video, the file itself is copied, in its edited
    // version if there is one.
    if (selected && m_state->isImageSelected() && m_state->turns() != 0) {
        QCoro::Task<MediaViewerLoadedImage> decoding = m_state->fullResolutionImage();
        const MediaViewerLoadedImage turned = co_await std::move(decoding);
        QCoro::Task<QUrl> writing = loader.writeTemporaryPNG(turned.image);
        const QUrl written = co_await std::move(writing);
        co_return written;
    }
    // Without a medium the loader is handed no file and answers unavailable.
    const QUrl source = selected ? m_state->editedURL(*selected) : QUrl();
    QCoro::Task<QUrl> copying = loader.exportTemporaryCopy(source);
    const QUrl copied = co_await std::move(copying);
    co_return copied;
}

QCoro::Task<void> MomentImagePreviewActions::beginEditing(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreviewActions> self(this);
    QPointer<MediaViewerState> state = m_state;
    // Taken before the wait, so the editor opens under the id of the medium that was selected at
    // the start even if the selection moves on meanwhile.
    const std::optional<MomentPreviewMedia> selected = state->selection().selectedMedia();
    if (m_editing->isOpen())
        co_return;
    // Unavailable without a picture; too large above the full-resolution limit.
    QCoro::Task<MediaViewerLoadedImage> decoding = state->fullResolutionImage();
    const MediaViewerLoadedImage loaded = co_await std::move(decoding);
    throwIfCancelled(!self || !state, cancelled);
    // Asked again because an editor may have opened while the picture was decoding.
    if (!selected || self->m_editing->isOpen())
        co_return;
    m_editing->open(loaded.image, selected->id, state);
}

MediaViewerEditor* MomentImagePreviewActions::editorSheet() const
{
    return m_editing->sheet();
}

ScreenshotAnnotationDocument* MomentImagePreviewActions::editor() const
{
    return m_editing->document();
}

const std::optional<QString>& MomentImagePreviewActions::editorID() const
{
    return m_editing->mediumID();
}

// Fixes the source first, decodes only if the image is turned, then asks for a destination and
// writes. An unturned image or a video is exported from its file without re-encoding by this code.
QCoro::Task<void> MomentImagePreviewActions::save(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreviewActions> self(this);
    QPointer<MediaViewerState> state = m_state;
    const std::optional<MomentPreviewMedia> selected = state->selection().selectedMedia();
    if (!selected)
        co_return;
    const QUrl source = state->editedURL(*selected);
    std::optional<QImage> turned;
    if (state->isImageSelected() && state->turns() != 0) {
        QCoro::Task<MediaViewerLoadedImage> decoding = state->fullResolutionImage();
        const MediaViewerLoadedImage loaded = co_await std::move(decoding);
        throwIfCancelled(!self || !state, cancelled);
        turned = loaded.image;
    }
    // Lists the files the writer is told to protect: every medium of the post, not just the
    // selected one, plus the source, which can be an edited file outside that list.
    QList<QUrl> protecting;
    for (const MomentPreviewMedia& medium : state->selection().media)
        protecting.append(medium.url);
    protecting.append(source);
    const QString suggested = turned ? MediaViewerImageLoader::temporaryPNGName : QFileInfo(source.toLocalFile()).fileName();
    const std::optional<QUrl> destination = self->m_savePanel(self->m_view, suggested);
    // The save dialog runs its own event loop, so the viewer can close or the operation be
    // cancelled while it is open.
    throwIfCancelled(!self || !state, cancelled);
    if (!destination)
        co_return;
    if (turned) {
        QCoro::Task<void> writing = state->loader().writePNG(*turned, *destination, protecting);
        co_await std::move(writing);
    } else {
        QCoro::Task<void> exporting = state->loader().exportOriginal(source, *destination, protecting);
        co_await std::move(exporting);
    }
    // Reached only after a successful write, since a failed one throws past it.
    if (state)
        state->setStatus(tr("已保存"));
}

QCoro::Task<void> MomentImagePreviewActions::copy(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreviewActions> self(this);
    QPointer<MediaViewerState> state = m_state;
    const std::optional<MomentPreviewMedia> selected = state->selection().selectedMedia();
    if (!selected)
        co_return;
    QImage picture;
    // A video skips the decoding, so copyImage receives a null picture along with the file's url.
    if (state->isImageSelected()) {
        QCoro::Task<MediaViewerLoadedImage> decoding = state->fullResolutionImage();
        const MediaViewerLoadedImage loaded = co_await std::move(decoding);
        throwIfCancelled(!self || !state, cancelled);
        picture = loaded.image;
    }
    // The picture, or the video's own file.
    MediaViewerActions::copyImage(picture, selected->url);
    state->setStatus(tr("已复制"));
}

// Shared by the text window and printing. It checks for cancellation after decoding and throws
// through the caller, so a caller that gets a picture back needs no check of its own.
QCoro::Task<QImage> MomentImagePreviewActions::turnedPicture(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreviewActions> self(this);
    QPointer<MediaViewerState> state = m_state;
    // Unavailable without a picture; too large above the full-resolution limit.
    QCoro::Task<MediaViewerLoadedImage> decoding = state->fullResolutionImage();
    const MediaViewerLoadedImage loaded = co_await std::move(decoding);
    throwIfCancelled(!self || !state, cancelled);
    co_return loaded.image;
}

QCoro::Task<void> MomentImagePreviewActions::openTextWindow(MediaViewerCancelFlag cancelled, bool translate)
{
    QCoro::Task<QImage> decoding = turnedPicture(cancelled);
    const QImage picture = co_await std::move(decoding);
    // The window lives on its own; the viewer keeps no hold on it.
    ScreenshotTextWindowController::open(picture, translate);
}

QCoro::Task<void> MomentImagePreviewActions::print(MediaViewerCancelFlag cancelled)
{
    QCoro::Task<QImage> decoding = turnedPicture(cancelled);
    const QImage picture = co_await std::move(decoding);
    // Using the members here relies on turnedPicture having just confirmed that this object is
    // still there.
    m_printer(m_view, picture);
}

QCoro::Task<void> MomentImagePreviewActions::forward(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreviewActions> self(this);
    // Fetched before the wait, because the clean-up below must work even when this object is gone
    // and m_state can no longer be read.
    MediaViewerImageLoader* loader = &m_state->loader();
    const ForwardAction onForward = m_onForward;
    if (!onForward)
        co_return;
    QCoro::Task<QUrl> exporting = exportFileURL();
    const QUrl url = co_await std::move(exporting);
    if (!self || cancelled->load()) {
        loader->removeTemporary(url);
        throw OperationCancelled();
    }
    // The receiver owns the copy from here.
    onForward(url);
}

QCoro::Task<void> MomentImagePreviewActions::favorite(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreviewActions> self(this);
    QPointer<MediaViewerState> state = m_state;
    MediaViewerImageLoader* loader = &state->loader();
    // A copy held by the coroutine keeps the callback and whatever it captured alive while its
    // task is awaited, even if the viewer closes meanwhile.
    const FavoriteAction onFavorite = m_onFavorite;
    if (!onFavorite)
        co_return;
    QCoro::Task<QUrl> exporting = exportFileURL();
    const QUrl url = co_await std::move(exporting);
    if (!self || !state || cancelled->load()) {
        loader->removeTemporary(url);
        throw OperationCancelled();
    }
    bool stored = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> storing = onFavorite(url);
        stored = co_await std::move(storing);
    } catch (...) {
        // Held back so the temporary copy is removed whether storing succeeds or throws; the error
        // then goes on to runOperationTask. A plain false result is no error and shows only as a
        // status.
        failure = std::current_exception();
    }
    loader->removeTemporary(url);
    if (failure)
        std::rethrow_exception(failure);
    if (state)
        state->setStatus(stored ? tr("已收藏") : tr("收藏失败，请重试"));
}

QCoro::Task<void> MomentImagePreviewActions::openWithDefaultViewer(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreviewActions> self(this);
    MediaViewerImageLoader* loader = &m_state->loader();
    QCoro::Task<QUrl> exporting = exportFileURL();
    const QUrl url = co_await std::move(exporting);
    if (!self || cancelled->load()) {
        loader->removeTemporary(url);
        throw OperationCancelled();
    }
    // The copy stays for the viewer to read; it is swept at the next start.
    if (!self->m_launcher(url)) {
        loader->removeTemporary(url);
        throw MediaViewerFailure(MediaViewerFailure::Kind::unavailable);
    }
}

// Goes through the same runner as the menu actions, so it too is ignored while another operation
// is busy.
void MomentImagePreviewActions::openInSeparateWindow()
{
    runOperation([this](MediaViewerCancelFlag cancelled) { return openWindow(cancelled); });
}

QCoro::Task<void> MomentImagePreviewActions::openWindow(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreviewActions> self(this);
    QPointer<MediaViewerState> state = m_state;
    MediaViewerImageLoader* loader = &state->loader();
    const std::optional<MomentPreviewMedia> selected = state->selection().selectedMedia();
    if (!selected)
        co_return;
    if (state->player())
        state->player()->pause();
    QCoro::Task<QUrl> exporting = exportFileURL();
    const QUrl url = co_await std::move(exporting);
    if (!self || cancelled->load()) {
        loader->removeTemporary(url);
        throw OperationCancelled();
    }
    // The new window gets the same id and kind but the exported copy's url, so it shows turns and
    // edits as they stood at export and does not depend on this viewer's file.
    const MomentPreviewMedia copy{selected->id, url, selected->kind};
    MediaViewerWindow::show({copy}, selected->id, self->m_onFavorite, self->m_onForward, {url}, loader);
}

} // namespace tessarin
