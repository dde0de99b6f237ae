/*
 * Drives one screenshot session as a coroutine. run() freezes the displays, puts up one overlay
 * per display and then suspends on a shared Pending until complete() stores a result there and
 * queues the resume. Overlay signals reach finish(), which either ends the session through
 * complete() or hides the overlays for a detour (save dialog, text window, scrolling capture) that
 * later calls restoreOverlays(). m_pending marks the session as open: late callbacks test it, and
 * the first completion takes it, so later ones do nothing. A long screenshot swaps the overlays
 * for a review window whose actions pass through the same finish().
 */
#include "Tessarin/Screenshots/Editor/ScreenshotEditorController.h"

#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Platform/ScreenCapture/ScreenCaptureSource.h"
#include "Tessarin/Preferences/FileDialogFolder.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Capture/CaptureSnapshotService.h"
#include "Tessarin/Screenshots/Capture/GlobalScreenSpace.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayPanel.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayView.h"
#include "Tessarin/Screenshots/Pinned/ScreenshotPinnedImageWindow.h"
#include "Tessarin/Screenshots/Results/ScreenshotImageFile.h"
#include "Tessarin/Screenshots/Results/ScreenshotPasteboard.h"
#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"
#include "Tessarin/Screenshots/Review/ScreenshotLongImageReview.h"
#include "Tessarin/Screenshots/Scrolling/ScreenshotScrollingCapture.h"
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureSessions.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextWindowController.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QImageWriter>
#include <QSettings>
#include <QTimer>

#include <chrono>

namespace tessarin {

// The result a run waits for while the overlays are up. Shared with the waiting run, which
// may outlast the session.
struct ScreenshotEditorController::Pending {
    // Set by complete() before the resume is queued, so await_resume() can dereference it without
    // a check.
    std::optional<ScreenshotCaptureResult> result;
    // Stays null until the run actually suspends, and is cleared as it is resumed, so a handle is
    // resumed at most once.
    std::coroutine_handle<> waiting;
};

// Awaiter over Pending. If the session was completed while the overlays were still being put up,
// await_ready() is already true and the run goes on without suspending; the queued resume then
// finds no handle and does nothing.
struct ScreenshotEditorController::Completion {
    std::shared_ptr<Pending> pending;
    bool await_ready() const noexcept { return pending->result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { pending->waiting = waiting; }
    ScreenshotCaptureResult await_resume() const { return *pending->result; }
};

namespace {

ScreenshotCaptureResult cancelledResult() { return {ScreenshotCaptureResult::Cancelled{}}; }

// Wraps a message as a result, so that run() can report a failed capture as a value instead of
// throwing.
ScreenshotCaptureResult captureFailure(const QString& message)
{
    return {ScreenshotCaptureResult::Failed{ScreenshotCaptureFailure(ScreenshotCaptureFailure::Kind::capture, message)}};
}

// Global screen space measured from the primary screen, as the snapshot service measures it.
GlobalScreenSpace globalSpace(const ScreenCaptureSource& desktop)
{
    const QList<ScreenCaptureSource::Screen> screens = desktop.screens();
    for (const ScreenCaptureSource::Screen& screen : screens) {
        if (screen.primary && !screen.geometry.isEmpty())
            return GlobalScreenSpace(screen.geometry);
    }
    // With no usable primary screen, the first screen with an area serves as the reference; with
    // none at all the space is built on an empty rectangle.
    for (const ScreenCaptureSource::Screen& screen : screens) {
        if (!screen.geometry.isEmpty())
            return GlobalScreenSpace(screen.geometry);
    }
    return GlobalScreenSpace(QRectF());
}

std::optional<QByteArray> encodedPNG(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer writes straight into `png`. An open or encoding failure gives nullopt, so
    // half-written data never reaches the clipboard.
    if (!buffer.open(QIODevice::WriteOnly) || !QImageWriter(&buffer, "png").write(image))
        return std::nullopt;
    return png;
}

// Owns its service, so the frame can outlast whoever asked for it.
QCoro::Task<QImage> captureFrameOf(std::shared_ptr<ScreenCaptureSource> desktop, QRectF region,
                                   QSet<quint32> excluded, std::stop_token stop)
{
    // The service holds on to the source by reference; the shared pointer in this coroutine's own
    // parameters keeps that source alive across the await.
    const CaptureSnapshotService service(*desktop);
    QCoro::Task<QImage> capturing = service.captureRegion(region, excluded, stop);
    QImage frame = co_await std::move(capturing);
    co_return frame;
}

void chooseSaveFileWithDialog(std::function<void(std::optional<QString>)> chosen)
{
    // Has no parent and is opened without blocking, so it deletes itself on close instead of
    // relying on an owner.
    auto* dialog = new QFileDialog;
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setMimeTypeFilters({QStringLiteral("image/png")});
    dialog->setDefaultSuffix(QStringLiteral("png"));
    FileDialogFolder::follow(dialog);
    dialog->selectFile(QString::fromUtf8(TemporaryScreenshotFolder::fileName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    // `finished` fires for a dismissed dialog too, so `chosen` is called either way. The caller
    // needs the nullopt answer to bring its overlays back.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            chosen(files.first());
        else
            chosen(std::nullopt);
    });
    dialog->open();
}

} // namespace

// The emoji store reads m_environment in its initialiser, so m_environment must stay declared
// before m_emojiLists. Without settings from outside, a QSettings owned by this session is used.
ScreenshotEditorController::ScreenshotEditorController(ScreenshotEditorEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_emojiLists(new EmojiListStore(m_environment.settings ? m_environment.settings : new QSettings(this), this))
{
}

ScreenshotEditorController::~ScreenshotEditorController()
{
    // complete() moves the open panels to m_closedPanels, which the loop below deletes at once
    // instead of waiting for their deferred deletion. The waiting run is resumed later from the
    // event loop and finds this object gone.
    if (m_pending) {
        m_cancelled = true;
        complete(cancelledResult());
    }
    // They hold views that use the emoji lists, which go with this session.
    for (const QPointer<CaptureOverlayPanel>& panel : std::as_const(m_closedPanels))
        delete panel.data();
}

CaptureOverlayView* ScreenshotEditorController::activeView() const { return m_activeView; }

QWidget* ScreenshotEditorController::reviewWindow() const { return m_reviewWindow; }

ScreenshotAnnotationDocument* ScreenshotEditorController::reviewDocument() const { return m_reviewDocument; }

QString ScreenshotEditorController::temporaryRoot() const
{
    return m_environment.temporaryRoot.isEmpty() ? TemporaryScreenshotFolder::defaultRoot()
                                                 : m_environment.temporaryRoot;
}

// Each co_await can outlast the controller, so `self` is tested again before a member is used. An
// empty `result` means that no step has decided the outcome yet; if it is still empty at the end,
// because the controller went away, the run ends as cancelled.
QCoro::Task<ScreenshotCaptureResult> ScreenshotEditorController::run(bool hideWindow, QWidget* sourceWindow,
                                                                     std::stop_token stop)
{
    QPointer<ScreenshotEditorController> self(this);
    const QPointer<QWidget> window(sourceWindow);
    m_sourceWindow = sourceWindow;
    // Read before hiding, so that a window that was already hidden is not brought up at the end.
    const bool wasVisible = window && window->isVisible();
    std::optional<ScreenshotCaptureResult> result;

    if (hideWindow) {
        if (window)
            window->hide();
        // Lets the window manager take the window off the screen before the displays freeze.
        co_await QCoro::sleepFor(std::chrono::milliseconds(hideDelayMilliseconds));
        if (stop.stop_requested())
            result = cancelledResult();
    }
    if (!result && self) {
        // The session keeps the desktop while the capture runs, whatever happens to its owner.
        const std::shared_ptr<ScreenCaptureSource> desktop = m_environment.desktop;
        QList<CaptureDisplaySnapshot> snapshots;
        QList<CaptureWindowCandidate> candidates;
        if (!desktop) {
            result = captureFailure(
                CaptureSnapshotService::CaptureError(CaptureSnapshotService::CaptureError::Kind::noDisplays).description());
        } else {
            const CaptureSnapshotService service(*desktop);
            // Listed before any overlay exists, so the session's own panels cannot turn up among
            // the candidates.
            candidates = service.windowCandidates();
            const QSet<quint32> noneExcluded;
            try {
                QCoro::Task<QList<CaptureDisplaySnapshot>> capturing =
                    service.captureDisplays(std::nullopt, noneExcluded, stop);
                snapshots = co_await std::move(capturing);
            } catch (const OperationCancelled&) {
                result = cancelledResult();
            } catch (const CaptureSnapshotService::CaptureError& error) {
                result = captureFailure(error.description());
            } catch (const std::exception& error) {
                result = captureFailure(QString::fromUtf8(error.what()));
            }
        }
        if (!result) {
            // `self` must be tested first, since m_cancelled is a member. A cancelSession() during
            // the preparation finds nothing pending and only sets that flag; this is where it
            // takes effect.
            if (!self || m_cancelled || stop.stop_requested()) {
                result = cancelledResult();
            } else {
                const auto pending = std::make_shared<Pending>();
                // Must be set before the overlays go up: complete() ignores calls while nothing is
                // pending, so an action taken during presentOverlays() would be lost. The local
                // copy keeps the state alive after complete() has taken the member.
                m_pending = pending;
                presentOverlays(snapshots, candidates);
                // A local: GCC 12 releases a braced temporary inside co_await twice.
                Completion completion{pending};
                // From here only complete() ends the wait; the stop token is not consulted again.
                result = co_await completion;
            }
        }
    }
    if (!result)
        result = cancelledResult();
    // Only locals from here on: the session may be gone.
    if (wasVisible && window) {
        // Also done when the window was not hidden by this run, because the overlays may have
        // taken the focus from it.
        window->show();
        window->raise();
        window->activateWindow();
    }
    co_return *result;
}

// Builds a view and a panel for each snapshot, then focuses the one under the pointer. run() calls
// it only with a desktop present, which the first line dereferences.
void ScreenshotEditorController::presentOverlays(const QList<CaptureDisplaySnapshot>& snapshots,
                                                 const QList<CaptureWindowCandidate>& candidates)
{
    const GlobalScreenSpace space = globalSpace(*m_environment.desktop);
    const QPointF toolkitPointer = m_environment.pointer ? m_environment.pointer() : QPointF(QCursor::pos());
    // The pointer is converted as a rectangle of no size, so its top left corner is the converted
    // point itself, in the same space as the snapshot frames.
    const QPointF pointer = space.fromToolkit(QRectF(toolkitPointer, QSizeF())).topLeft();
    CaptureOverlayView* underPointer = nullptr;
    for (const CaptureDisplaySnapshot& snapshot : snapshots) {
        auto* view = new CaptureOverlayView(snapshot, candidates, pointer, *m_emojiLists);
        connect(view, &CaptureOverlayView::activated, this, [this, view] { setActiveView(view); });
        connect(view, &CaptureOverlayView::cancelRequested, this, &ScreenshotEditorController::cancelSession);
        connect(view, &CaptureOverlayView::actionRequested, this, &ScreenshotEditorController::finish);
        auto* panel = new CaptureOverlayPanel(view, space.toToolkit(snapshot.frame).toRect());
        const QPointer<ScreenshotEditorController> self(this);
        // A plain callback rather than a Qt connection: nothing cuts it when the controller is
        // destroyed, hence the guarded pointer.
        panel->onEscape = [self] {
            if (self)
                self->cancelSession();
        };
        m_panels.append(panel);
        panel->present();
        // QRectF::contains() counts the edges as inside. With frames spanning x 0 to 1440 and 1440
        // to 2880, a pointer at 1440 matches both and the later snapshot wins.
        if (snapshot.frame.contains(pointer))
            underPointer = view;
    }
    // Done after the loop, so that presenting a further panel does not take the activation away
    // again. If no frame holds the pointer, there is no active view until an overlay reports a
    // press.
    if (underPointer) {
        underPointer->window()->activateWindow();
        underPointer->setFocus(Qt::OtherFocusReason);
        m_activeView = underPointer;
    }
    emit presented();
}

void ScreenshotEditorController::setActiveView(CaptureOverlayView* view)
{
    // Pressing again in the same overlay keeps its selection; only moving to another display drops
    // the former one.
    if (m_activeView && m_activeView != view)
        m_activeView->resetSelection();
    m_activeView = view;
}

void ScreenshotEditorController::cancelSession()
{
    // Set even when nothing is pending, so that a run still preparing its snapshots sees the
    // cancel before it puts up overlays.
    m_cancelled = true;
    if (m_scrolling)
        m_scrolling->cancel();
    complete(cancelledResult());
}

// Ends the session: takes the pending state and the panels out of the members, tears the windows
// down, stores the result and queues the resume. The members are emptied first, so a call that
// comes back here during the teardown stops at the guard.
void ScreenshotEditorController::complete(ScreenshotCaptureResult result)
{
    if (!m_pending)
        return;
    const std::shared_ptr<Pending> pending = std::move(m_pending);
    m_pending.reset();
    const QList<CaptureOverlayPanel*> panels = std::exchange(m_panels, {});
    m_activeView = nullptr;
    closeReview();
    for (CaptureOverlayPanel* panel : panels) {
        panel->onEscape = nullptr;
        // The hidden panel lives until its deferred deletion; without its connections it can no
        // longer start an action or change the active view.
        disconnect(panel->view(), nullptr, this, nullptr);
        panel->hide();
        // Later: this may run inside one of the panel's own handlers.
        panel->deleteLater();
        // Remembered for the destructor, which must delete the panels that are still around before
        // the emoji lists go. The guarded pointers turn null for those already deleted.
        m_closedPanels.append(panel);
    }
    pending->result = std::move(result);
    // The run goes on from the event loop, after whoever completed has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), [pending] {
        if (const std::coroutine_handle<> waiting = std::exchange(pending->waiting, {}))
            waiting.resume();
    });
}

// Only takes the windows off the screen; the session stays pending and restoreOverlays() can bring
// them back.
void ScreenshotEditorController::hideOverlays()
{
    for (CaptureOverlayPanel* panel : std::as_const(m_panels))
        panel->hide();
    if (m_reviewWindow)
        m_reviewWindow->hide();
}

void ScreenshotEditorController::restoreOverlays()
{
    // Callbacks from a dialog, a text window or a scrolling capture may arrive after the session
    // has ended; nothing must reappear then.
    if (!m_pending)
        return;
    // The review stands in for the overlays while it is open.
    if (m_reviewWindow) {
        m_reviewWindow->show();
        m_reviewWindow->raise();
        m_reviewWindow->activateWindow();
        return;
    }
    for (CaptureOverlayPanel* panel : std::as_const(m_panels))
        panel->present();
    if (m_activeView) {
        m_activeView->window()->activateWindow();
        m_activeView->setFocus(Qt::OtherFocusReason);
    }
}

void ScreenshotEditorController::showStatus(const QString& status)
{
    // The overlays are hidden while the review stands in for them: it shows the failure itself.
    if (m_reviewWindow) {
        if (auto* review = m_reviewWindow->findChild<ScreenshotLongImageReview*>())
            review->setStatus(status);
        return;
    }
    if (m_activeView)
        m_activeView->setStatus(status);
}

// Carries out an action in two stages: cancel, undo and redo need no picture and return from the
// first switch, while the others work on the rendered image. An action arriving after completion
// is ignored.
void ScreenshotEditorController::finish(ScreenshotEditorAction action, ScreenshotAnnotationDocument* document)
{
    if (!m_pending || !document)
        return;
    switch (action) {
    case ScreenshotEditorAction::cancel:
        cancelSession();
        return;
    case ScreenshotEditorAction::undo:
    case ScreenshotEditorAction::redo:
        if (action == ScreenshotEditorAction::undo)
            document->undo();
        else
            document->redo();
        // The view keeps its own selection, which must be read back from the document after a
        // history step.
        if (m_activeView)
            m_activeView->syncSelectionFromDocument();
        return;
    default: break;
    }
    // A text being typed belongs in the picture.
    document->finishTextEditing();
    const QImage image = document->render();
    if (image.isNull()) {
        showStatus(tr("请选择有效的截图范围。"));
        return;
    }
    switch (action) {
    case ScreenshotEditorAction::translate:
    case ScreenshotEditorAction::ocr: openTextWindow(image, action == ScreenshotEditorAction::translate); break;
    case ScreenshotEditorAction::scroll: startScrollingCapture(); break;
    case ScreenshotEditorAction::copy: {
        // The copy hook is called only when the encoding worked. Success ends the session as
        // cancelled, because the picture is already on the clipboard and the caller of run() has
        // nothing left to handle; a failure leaves the session open for another try.
        const std::optional<QByteArray> png = encodedPNG(image);
        const bool copied = png && (m_environment.copyPNG ? m_environment.copyPNG(*png)
                                                          : ScreenshotPasteboard::copyPNG(*png));
        if (copied)
            complete(cancelledResult());
        else
            showStatus(tr("无法复制截图，请重试。"));
        break;
    }
    case ScreenshotEditorAction::save: save(image); break;
    case ScreenshotEditorAction::pin: pin(image); break;
    case ScreenshotEditorAction::forward: handOver(image, true); break;
    case ScreenshotEditorAction::done: handOver(image, false); break;
    // Already returned above. Naming them instead of using a default lets the compiler warn when a
    // new action has no case here.
    case ScreenshotEditorAction::cancel:
    case ScreenshotEditorAction::undo:
    case ScreenshotEditorAction::redo: break;
    }
}

// Saving does not end the session: the overlays come back after the dialog, whether the file was
// written, failed or was not chosen. The callback holds its own QImage, since the answer may come
// long after finish() has returned.
void ScreenshotEditorController::save(const QImage& image)
{
    hideOverlays();
    const QPointer<ScreenshotEditorController> self(this);
    auto chosen = [self, image](std::optional<QString> path) {
        if (self)
            self->finishSave(path, image);
    };
    if (m_environment.chooseSaveFile)
        m_environment.chooseSaveFile(std::move(chosen));
    else
        chooseSaveFileWithDialog(std::move(chosen));
}

void ScreenshotEditorController::finishSave(const std::optional<QString>& path, const QImage& image)
{
    if (path) {
        // The status is set before the windows return, so the message is already there when they
        // appear.
        if (const std::optional<QString> failure = ScreenshotImageFile::writePNG(image, *path))
            showStatus(tr("保存失败：") + *failure);
    }
    restoreOverlays();
}

void ScreenshotEditorController::openTextWindow(const QImage& image, bool translate)
{
    // The overlays stay away while the text window is open and come back when it closes,
    // unless the capture has ended meanwhile.
    hideOverlays();
    QPointer<ScreenshotEditorController> self(this);
    ScreenshotTextWindowController::open(image, translate, [self] {
        if (self)
            self->restoreOverlays();
    });
}

void ScreenshotEditorController::startScrollingCapture()
{
    // A long screenshot needs a selection on the active overlay, and cannot be started from the
    // review of another one.
    if (m_reviewDocument || !m_activeView || !m_activeView->selection())
        return;
    if (!m_environment.scrollingCaptures || !m_environment.desktop) {
        showStatus(tr("暂不支持滚动截图。"));
        return;
    }
    const QRectF frame = m_activeView->snapshot().frame;
    const QRectF selection = *m_activeView->selection();
    // The selection is measured down from the display's top edge, the frame in a space where y
    // grows upwards. For a 1440 by 900 frame at the origin, a selection at (100, 50) of 300 by 200
    // has its bottom at 250, so the region starts at (100, 900 - 250 = 650).
    const QRectF region(frame.left() + selection.left(), frame.bottom() - selection.bottom(), selection.width(),
                        selection.height());
    hideOverlays();
    ScreenshotScrollingCapture::Environment environment;
    // Holds the shared desktop rather than this session, so frames can still be taken if the
    // session is destroyed first.
    environment.captureFrame = [desktop = m_environment.desktop](QRectF area, QSet<quint32> excluded,
                                                                   std::stop_token stop) {
        return captureFrameOf(desktop, area, std::move(excluded), std::move(stop));
    };
    environment.capturesLeaveWindowsOut = m_environment.desktop->canExcludeWindows();
    const QPointer<ScreenshotEditorController> self(this);
    auto* capture = new ScreenshotScrollingCapture(region, std::move(environment),
                                                   [self](std::optional<QImage> image) {
                                                       if (self)
                                                           self->scrollingCaptureEnded(image);
                                                   });
    m_environment.scrollingCaptures->insert(capture);
    m_scrolling = capture;
    capture->makeHUD();
    capture->start();
}

void ScreenshotEditorController::scrollingCaptureEnded(const std::optional<QImage>& image)
{
    m_scrolling = nullptr;
    // Without a picture the overlays return for another try; restoreOverlays() does nothing if the
    // session has ended meanwhile.
    if (image && !image->isNull() && m_pending)
        showLongScreenshotReview(*image);
    else
        restoreOverlays();
}

void ScreenshotEditorController::showLongScreenshotReview(const QImage& image)
{
    // A top-level window that owns both the document and the review, so deleting it releases all
    // three.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(tr("编辑长截图"));
    window->setMinimumSize(680, 450);
    window->resize(820, 700);
    // The rectangle spans the whole image at one unit per pixel.
    auto* document = new ScreenshotAnnotationDocument(image, QRectF(0, 0, image.width(), image.height()), window);
    const QPointer<ScreenshotEditorController> self(this);
    const QPointer<ScreenshotAnnotationDocument> reviewed(document);
    auto* review = new ScreenshotLongImageReview(
        *document,
        [self, reviewed](ScreenshotEditorAction action) {
            // Passes the review's own document to finish(), not the active overlay's, so copy,
            // save and the rest act on the long picture.
            if (self && reviewed)
                self->finish(action, reviewed);
        },
        *m_emojiLists, window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(review);
    window->installEventFilter(this);
    m_reviewWindow = window;
    m_reviewDocument = document;
    // Centres the window: an available area of 1920 by 1040 at the origin has its centre at (959,
    // 519), the 820 by 700 window at (409, 349), so it moves to (550, 170).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
}

void ScreenshotEditorController::closeReview()
{
    QWidget* window = m_reviewWindow;
    // Cleared before the window is touched, so the event filter and restoreOverlays() no longer
    // take it for an open review.
    m_reviewWindow = nullptr;
    m_reviewDocument = nullptr;
    if (!window)
        return;
    window->removeEventFilter(this);
    window->hide();
    // Deferred, because this can run inside the window's own close event or one of the review's
    // actions.
    window->deleteLater();
}

bool ScreenshotEditorController::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the review goes back to the overlays and their selection.
    if (watched == m_reviewWindow && event->type() == QEvent::Close) {
        // The order matters: while m_reviewWindow is set, restoreOverlays() would show the review
        // again instead of the overlays. The close event itself is passed on.
        closeReview();
        restoreOverlays();
    }
    return QObject::eventFilter(watched, event);
}

void ScreenshotEditorController::pin(const QImage& image)
{
    double scale = 2.0;
    if (m_activeView) {
        const CaptureDisplaySnapshot& snapshot = m_activeView->snapshot();
        // Pixels per unit of the display, read before complete() clears the active view. A 2880
        // pixel snapshot of a 1440 wide frame gives 2, so a 600 by 400 picture is pinned at 300 by
        // 200.
        if (snapshot.frame.width() > 0)
            scale = snapshot.image.width() / snapshot.frame.width();
    }
    // The overlays are taken down first, so they do not cover the pinned picture.
    complete(cancelledResult());
    if (image.width() >= 1 && image.height() >= 1 && m_environment.pinnedScreenshots)
        m_environment.pinnedScreenshots->show(image, QSizeF(image.width() / scale, image.height() / scale));
}

void ScreenshotEditorController::handOver(const QImage& image, bool forward)
{
    QString failure;
    const std::optional<QUrl> url = TemporaryScreenshotFolder::write(image, temporaryRoot(), &failure);
    // A failed write leaves the session open with a message, so the user can try again.
    if (!url) {
        showStatus(tr("无法生成截图：") + failure);
        return;
    }
    if (forward)
        complete({ScreenshotCaptureResult::Forward{*url}});
    else
        complete({ScreenshotCaptureResult::Captured{*url}});
}

} // namespace tessarin
