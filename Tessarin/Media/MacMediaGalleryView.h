#pragma once

#include "Tessarin/Media/MacMediaGalleryAction.h"
#include "Tessarin/Model/MediaGallery.h"
#include "Tessarin/Model/MomentMediaPresentation.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QPushButton;
class QStackedLayout;

namespace tessarin {

class MacMediaGalleryContext;
class MacMediaGalleryGrid;
class MacMediaGalleryImagePane;
class MacMediaGalleryLoadingPage;
class MacMediaGalleryPictureActions;
class MacMediaGalleryToolbar;
class MediaViewerKeyboardCapture;
class MediaViewerState;
class NativeVideoPlayer;

// The content of the gallery window: the toolbar over either one item in a viewer pane or all
// items as a grid. It fetches the current item's file through the model, shows it loading,
// shown or failed with a retry, moves by buttons and arrow keys, and performs the toolbar's
// actions. Main thread.
class MacMediaGalleryView : public QWidget {
    Q_OBJECT
public:
    using ShortcutHandler = std::function<bool(const QString&)>;
    struct Callbacks {
        std::function<void()> onClose;
        std::function<void(int)> onIndexChange; // the zero-based position shown
        std::function<void(bool)> onPinChange;
        std::function<void(ShortcutHandler)> onShortcutReady;
        // What 转发 does with the item's message; without it 转发 is off.
        std::function<void(const MessageRecord&)> onForward;
    };
    enum class Pane { loading, failed, video, image };

    static constexpr QSize minimumContentSize{520, 420};

    MacMediaGalleryView(MacMediaGalleryContext* context, Callbacks callbacks, int selectedIndex,
                        QWidget* parent = nullptr);
    // Closes the viewer, which deletes its temporary copies.
    ~MacMediaGalleryView() override;

    // A key pressed with exactly Ctrl, lower-cased: "+" and "=" zoom in, "-" out, "0" shows
    // actual pixels; false for any other key.
    bool handleShortcut(const QString& key);
    void perform(MacMediaGalleryAction action);
    // Makes the item at `index` current and leaves the grid; nothing outside the list.
    void select(int index);
    void retry();

    int currentIndex() const;
    const MediaGalleryItem& currentItem() const;
    // The fetched file of the current item during this revision.
    std::optional<QUrl> currentURL() const;
    bool isCurrentLoaded() const;
    bool isGrid() const { return m_isGrid; }
    bool isPinned() const { return m_isPinned; }
    Pane pane() const;
    bool hasPlaceholder() const { return m_placeholder.has_value(); }
    const QSet<QString>& failedIDs() const { return m_failedIDs; }
    const QHash<QString, QUrl>& loadedURLs() const { return m_loadedURLs; }
    // Loads of the current item still running.
    int loadsInFlight() const { return m_loadsInFlight; }

    MediaViewerState& viewer() const { return *m_viewer; }
    // Copying, editing and reading the text of the current picture.
    MacMediaGalleryPictureActions* pictureActions() const { return m_pictures; }
    MediaViewerKeyboardCapture* keyboardCapture() const { return m_keys; }
    MacMediaGalleryToolbar* toolbar() const { return m_toolbar; }
    MacMediaGalleryGrid* grid() const { return m_grid; }
    MacMediaGalleryImagePane* imagePane() const { return m_imagePane; }
    QPushButton* retryButton() const { return m_retry; }
    QAbstractButton* navigationButton(int offset) const { return offset < 0 ? m_previousButton : m_nextButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct LoadRun {
        bool cancelled = false;
    };

    QWidget* makeContent();
    QWidget* makeLoadingPage();
    QAbstractButton* makeNavigationButton(int offset);
    void revisionChanged();
    void setHovering(bool hovering);
    void refreshNavigation();
    void refresh();
    void refreshLoadTask();
    QString loadTaskID() const;
    QCoro::Task<void> load(bool force, std::shared_ptr<LoadRun> run);
    void showFile(const MediaGalleryItem& item, const QUrl& url);
    bool isCurrentLoadedImage() const;
    // The medium the viewer holds when it is the current item's.
    std::optional<MomentPreviewMedia> currentMedia() const;
    QCoro::Task<void> sendMessage(MediaGalleryItem item, bool forward);

    QPointer<MacMediaGalleryContext> m_context;
    Callbacks m_callbacks;
    int m_selectedIndex;
    QHash<QString, QUrl> m_loadedURLs;
    int m_cacheRevision = 0;
    QSet<QString> m_failedIDs;
    std::optional<QImage> m_placeholder;
    MediaViewerState* m_viewer;
    bool m_isGrid = false;
    bool m_isPinned = false;
    bool m_isHovering = false;
    bool m_announcedShortcuts = false;
    QString m_runningTaskID;
    std::shared_ptr<LoadRun> m_run;
    int m_loadsInFlight = 0;
    MediaViewerKeyboardCapture* m_keys = nullptr;
    MacMediaGalleryPictureActions* m_pictures = nullptr;

    MacMediaGalleryToolbar* m_toolbar;
    QWidget* m_content = nullptr;
    QStackedLayout* m_pages = nullptr;
    MacMediaGalleryGrid* m_grid = nullptr;
    QWidget* m_viewerPage = nullptr;
    QStackedLayout* m_panes = nullptr;
    QPushButton* m_retry = nullptr;
    NativeVideoPlayer* m_video = nullptr;
    MacMediaGalleryImagePane* m_imagePane = nullptr;
    MacMediaGalleryLoadingPage* m_loadingPage = nullptr;
    QAbstractButton* m_previousButton = nullptr;
    QAbstractButton* m_nextButton = nullptr;
};

} // namespace tessarin
