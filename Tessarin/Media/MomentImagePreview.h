#pragma once

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;
class QMessageBox;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tessarin {

class MediaViewerEditor;
class MediaViewerKeyboardCapture;
class MediaViewerState;
class NativeVideoPlayer;
class ScreenshotAnnotationDocument;
class Spinner;

// The viewer of a post's images and video: a header with the title, the position, "open in a
// separate window" and close; a stage with the picture (fitted, zoomed, scrollable), the video,
// or a loading, error or empty placeholder, with arrows to step; a toolbar with the zoom and
// turn controls, the busy indicator, the status notice and the menu of actions. It drives the
// state it is given (the caller keeps it alive as long as the viewer): loads it when first
// shown and closes it when the viewer goes. One action runs at a time; failures show in an
// alert, cancellations nowhere.
class MomentImagePreview : public QWidget {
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

    MomentImagePreview(MediaViewerState* state, FavoriteAction onFavorite, ForwardAction onForward,
                       std::function<void()> onClose, QWidget* parent = nullptr);
    ~MomentImagePreview() override;

    MediaViewerState* state() const;
    void setSavePanel(SavePanel panel) { m_savePanel = std::move(panel); }
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setPrinter(Printer printer) { m_printer = std::move(printer); }

    // Cancels the running action, closes the state and leaves.
    void close();
    // The titles of the action menu, "-" for a divider.
    QStringList actionTitles() const;
    // Runs the action of that title as the viewer's current action; false when it has none.
    bool triggerAction(const QString& title);
    void openInSeparateWindow();
    // A private temporary copy of the selected medium (a PNG of the turned picture when it is
    // turned); the caller owns its folder.
    QCoro::Task<QUrl> exportFileURL();

    // For tests and the screenshot tour.
    QLabel* titleLabel() const { return m_title; }
    QLabel* positionLabel() const { return m_position; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* errorLabel() const { return m_errorMessage; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* closeButton() const { return m_closeButton; }
    QToolButton* openWindowButton() const { return m_openWindow; }
    // "更多操作", whose menu is filled with the actions each time it opens.
    QToolButton* moreButton() const { return m_more; }
    QWidget* zoomControls() const { return m_zoomControls; }
    QWidget* shownPage() const;
    QWidget* imagePage() const;
    QWidget* emptyPage() const { return m_emptyPage; }
    QWidget* errorPage() const { return m_errorPage; }
    QWidget* loadingPage() const { return m_loadingPage; }
    NativeVideoPlayer* videoPage() const { return m_video; }
    QSize imageDisplaySize() const { return m_displaySize; }
    QMessageBox* actionError() const;
    MediaViewerKeyboardCapture* keyboardCapture() const { return m_capture; }
    // The open editor sheet, its document and the id of the medium it edits.
    MediaViewerEditor* editorSheet() const;
    ScreenshotAnnotationDocument* editor() const;
    const std::optional<QString>& editorID() const { return m_editorID; }
    // The swipe rule for a finished drag.
    void handleSwipe(QPointF translation);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Work = std::function<QCoro::Task<void>(MediaViewerCancelFlag)>;
    QWidget* makeHeader();
    QWidget* makeStage();
    QWidget* makeToolbar();
    QToolButton* iconButton(AppIcon icon, const QString& label, QWidget* parent);
    // Runs a state operation on click, while the state is there.
    void bindToState(QAbstractButton* button, std::function<void(MediaViewerState&)> operation);
    void refresh();
    void layoutImage();
    void layoutArrows();
    void fillMenu(QMenu* menu);
    void runOperation(Work work);
    QCoro::Task<void> runOperationTask(Work work);
    void showActionError(const QString& message);
    QCoro::Task<void> beginEditing(MediaViewerCancelFlag cancelled);
    void editorDismissed();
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

    QPointer<MediaViewerState> m_state;
    FavoriteAction m_onFavorite;
    ForwardAction m_onForward;
    std::function<void()> m_onClose;
    SavePanel m_savePanel;
    Launcher m_launcher;
    Printer m_printer;
    bool m_appeared = false;
    bool m_closed = false;
    MediaViewerCancelFlag m_operationCancelled;
    std::optional<QPointF> m_dragStart;
    QSize m_displaySize;

    QLabel* m_title;
    QLabel* m_position;
    QToolButton* m_openWindow;
    QToolButton* m_closeButton;
    QWidget* m_stage;
    QStackedWidget* m_pages;
    QWidget* m_loadingPage;
    QWidget* m_errorPage;
    QLabel* m_errorMessage;
    NativeVideoPlayer* m_video;
    QScrollArea* m_scroll;
    QWidget* m_canvas;
    QWidget* m_emptyPage;
    QToolButton* m_previous;
    QToolButton* m_next;
    QWidget* m_zoomControls;
    Spinner* m_busy;
    QLabel* m_status;
    QToolButton* m_more;
    MediaViewerKeyboardCapture* m_capture;
    QPointer<QMessageBox> m_actionError;
    QPointer<ScreenshotAnnotationDocument> m_editor;
    std::optional<QString> m_editorID;
    QPointer<MediaViewerEditor> m_editorSheet;
};

} // namespace tessarin
