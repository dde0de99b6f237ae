#pragma once

#include "Tessarin/Screenshots/Capture/CaptureDisplaySnapshot.h"
#include "Tessarin/Screenshots/Capture/CaptureWindowCandidate.h"
#include "Tessarin/Screenshots/Editor/ScreenshotEditorEnvironment.h"
#include "Tessarin/Screenshots/Results/ScreenshotCaptureResult.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotEditorAction.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <stop_token>

namespace tessarin {

class CaptureOverlayPanel;
class CaptureOverlayView;
class EmojiListStore;
class ScreenshotScrollingCapture;
class ScreenshotAnnotationDocument;

// One screenshot from the frozen displays to its result: hides the window it was started from
// when asked, freezes every display, covers each with an overlay panel, carries out the editor's
// actions and hands back exactly one result. A session serves one capture. Main thread.
class ScreenshotEditorController : public QObject {
    Q_OBJECT
public:
    static constexpr int hideDelayMilliseconds = 180;

    explicit ScreenshotEditorController(ScreenshotEditorEnvironment environment, QObject* parent = nullptr);
    // Closes any panels; a run still waiting ends as cancelled.
    ~ScreenshotEditorController() override;

    // Never throws. `stop` cancels the preparation (the result is then `cancelled`). The
    // window, when visible at the start, is brought back to the front at the end.
    QCoro::Task<ScreenshotCaptureResult> run(bool hideWindow, QWidget* sourceWindow, std::stop_token stop = {});

    // Called by an overlay on every press in it: only one display holds a selection.
    void setActiveView(CaptureOverlayView* view);
    void cancelSession();
    // An editor action on a document (the active overlay's).
    void finish(ScreenshotEditorAction action, ScreenshotAnnotationDocument* document);

    const QList<CaptureOverlayPanel*>& panels() const { return m_panels; }
    CaptureOverlayView* activeView() const;
    bool isOpen() const { return bool(m_pending); }
    bool isCancelled() const { return m_cancelled; }
    // The review of a finished long screenshot, while it is open.
    QWidget* reviewWindow() const;
    ScreenshotAnnotationDocument* reviewDocument() const;

signals:
    // The overlays are up and waiting for the user.
    void presented();

private:
    struct Pending;
    struct Completion;

    void presentOverlays(const QList<CaptureDisplaySnapshot>& snapshots,
                         const QList<CaptureWindowCandidate>& candidates);
    void complete(ScreenshotCaptureResult result);
    void hideOverlays();
    void restoreOverlays();
    void save(const QImage& image);
    void finishSave(const std::optional<QString>& path, const QImage& image);
    void openTextWindow(const QImage& image, bool translate);
    void startScrollingCapture();
    void scrollingCaptureEnded(const std::optional<QImage>& image);
    void showLongScreenshotReview(const QImage& image);
    void closeReview();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void pin(const QImage& image);
    void handOver(const QImage& image, bool forward);
    void showStatus(const QString& status);
    QString temporaryRoot() const;

    ScreenshotEditorEnvironment m_environment;
    EmojiListStore* m_emojiLists;
    QList<CaptureOverlayPanel*> m_panels;
    // Closed panels not yet deleted.
    QList<QPointer<CaptureOverlayPanel>> m_closedPanels;
    QPointer<CaptureOverlayView> m_activeView;
    // Present while the overlays are up; taken by the first completion.
    std::shared_ptr<Pending> m_pending;
    bool m_cancelled = false;
    QPointer<QWidget> m_sourceWindow;
    QPointer<QWidget> m_reviewWindow;
    QPointer<ScreenshotAnnotationDocument> m_reviewDocument;
    QPointer<ScreenshotScrollingCapture> m_scrolling;
};

} // namespace tessarin
