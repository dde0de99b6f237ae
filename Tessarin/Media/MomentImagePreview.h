#pragma once

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Media/MomentImagePreviewActions.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tessarin {

class MediaViewerKeyboardCapture;
class MediaViewerState;
class NativeVideoPlayer;
class Spinner;

// The viewer of a post's images and video: a header with the title, the position, "open in a
// separate window" and close; a stage with the picture (fitted, zoomed, scrollable), the video,
// or a loading, error or empty placeholder, with arrows to step; a toolbar with the zoom and
// turn controls, the busy indicator, the status notice and the menu of its actions. It drives
// the state it is given (the caller keeps it alive as long as the viewer): loads it when first
// shown and closes it when the viewer goes.
class MomentImagePreview : public QWidget {
    Q_OBJECT
public:
    using FavoriteAction = MomentImagePreviewActions::FavoriteAction;
    using ForwardAction = MomentImagePreviewActions::ForwardAction;

    MomentImagePreview(MediaViewerState* state, FavoriteAction onFavorite, ForwardAction onForward,
                       std::function<void()> onClose, QWidget* parent = nullptr);
    ~MomentImagePreview() override;

    MediaViewerState* state() const;
    // What the viewer does with the selected medium.
    MomentImagePreviewActions* actions() const { return m_actions; }

    // Cancels the running action, closes the state and leaves.
    void close();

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
    MediaViewerKeyboardCapture* keyboardCapture() const { return m_capture; }
    // The swipe rule for a finished drag.
    void handleSwipe(QPointF translation);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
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

    QPointer<MediaViewerState> m_state;
    std::function<void()> m_onClose;
    MomentImagePreviewActions* m_actions;
    bool m_appeared = false;
    bool m_closed = false;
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
};

} // namespace tessarin
