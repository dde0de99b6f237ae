#pragma once

#include "Tessarin/Media/MediaViewerImageLoader.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace tessarin {

class MediaViewerEditing;
class MediaViewerEditor;
class MediaViewerKeyboardCapture;
class MediaViewerState;
class ScreenshotAnnotationDocument;

// What the media viewer does with the selected medium, one action at a time: edit it in the
// annotation sheet, read its text, save, copy, print, forward or favorite it, open it in the
// default viewer or a window of its own. Failures show in an alert, cancellations nowhere.
class MomentImagePreviewActions : public QObject {
    Q_OBJECT
public:
    // Favorites a medium's file; true when stored. The viewer deletes the file afterwards.
    using FavoriteAction = std::function<QCoro::Task<bool>(QUrl)>;
    // Takes over a medium's file.
    using ForwardAction = std::function<void(QUrl)>;
    // The save panel: a destination for the suggested file name, or none when cancelled.
    using SavePanel = std::function<std::optional<QUrl>(QWidget* parent, const QString& suggestedName)>;
    // Hands a file to the desktop's default viewer; false when nothing took it.
    using Launcher = std::function<bool(const QUrl& file)>;
    // Prints the picture (normally through the print dialog); true when it printed.
    using Printer = std::function<bool(QWidget* parent, const QImage& picture)>;

    // `view`: the viewer, parent of the dialogs and sheets; `capture` pauses while editing.
    MomentImagePreviewActions(MediaViewerState* state, FavoriteAction onFavorite, ForwardAction onForward,
                              QWidget* view, MediaViewerKeyboardCapture* capture);

    void setSavePanel(SavePanel panel) { m_savePanel = std::move(panel); }
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setPrinter(Printer printer) { m_printer = std::move(printer); }

    // The titles of the action menu, "-" for a divider.
    QStringList actionTitles() const;
    // Runs the action of that title as the viewer's current action; false when it has none.
    bool triggerAction(const QString& title);
    void openInSeparateWindow();
    // Stops the running action: its result is dropped.
    void cancel();
    // A private temporary copy of the selected medium (a PNG of the turned picture when it is
    // turned); the caller owns its folder.
    QCoro::Task<QUrl> exportFileURL();

    QMessageBox* actionError() const;
    // The open editor sheet, its document and the id of the medium it edits.
    MediaViewerEditor* editorSheet() const;
    ScreenshotAnnotationDocument* editor() const;
    const std::optional<QString>& editorID() const;

private:
    using Work = std::function<QCoro::Task<void>(MediaViewerCancelFlag)>;
    void runOperation(Work work);
    QCoro::Task<void> runOperationTask(Work work);
    void showActionError(const QString& message);
    QCoro::Task<void> beginEditing(MediaViewerCancelFlag cancelled);
    QCoro::Task<void> save(MediaViewerCancelFlag cancelled);
    QCoro::Task<void> copy(MediaViewerCancelFlag cancelled);
    // The selected picture at full resolution, turned as shown; the viewer is still there after.
    QCoro::Task<QImage> turnedPicture(MediaViewerCancelFlag cancelled);
    QCoro::Task<void> openTextWindow(MediaViewerCancelFlag cancelled, bool translate);
    QCoro::Task<void> print(MediaViewerCancelFlag cancelled);
    QCoro::Task<void> forward(MediaViewerCancelFlag cancelled);
    QCoro::Task<void> favorite(MediaViewerCancelFlag cancelled);
    QCoro::Task<void> openWithDefaultViewer(MediaViewerCancelFlag cancelled);
    QCoro::Task<void> openWindow(MediaViewerCancelFlag cancelled);

    QWidget* m_view;
    QPointer<MediaViewerState> m_state;
    FavoriteAction m_onFavorite;
    ForwardAction m_onForward;
    SavePanel m_savePanel;
    Launcher m_launcher;
    Printer m_printer;
    MediaViewerCancelFlag m_operationCancelled;
    QPointer<QMessageBox> m_actionError;
    MediaViewerEditing* m_editing;
};

} // namespace tessarin
