#pragma once

#include "Tessarin/Screenshots/Capture/CaptureDisplaySnapshot.h"
#include "Tessarin/Screenshots/Capture/CaptureWindowCandidate.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotEditorAction.h"

#include <QList>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace tessarin {

class EmojiListStore;
class ScreenshotAnnotationCanvas;
class ScreenshotEditorToolbar;

// What the user sees of one display while a screenshot is taken: the frozen picture, dimmed
// around the window under the pointer or the selection, with a magnifier; a click picks the
// window (or the whole display), a drag picks a region. Once a region is chosen the view hosts
// the annotation canvas over it and the editor toolbar beside it, and the selection can be moved
// and resized. The session hears of it through the signals; failures come back as `status`.
// Coordinates are points from the display's top-left corner, y downward. Main thread.
class CaptureOverlayView : public QWidget {
    Q_OBJECT
public:
    // `globalPointer`: where the pointer is, in global screen space. `emojiLists` outlives the
    // view.
    CaptureOverlayView(CaptureDisplaySnapshot snapshot, QList<CaptureWindowCandidate> candidates,
                       QPointF globalPointer, EmojiListStore& emojiLists, QWidget* parent = nullptr);
    ~CaptureOverlayView() override;

    const CaptureDisplaySnapshot& snapshot() const { return m_snapshot; }
    std::optional<QRectF> hover() const { return m_hover; }
    std::optional<QRectF> selection() const { return m_selection; }
    QPointF pointer() const { return m_pointer; }
    // Exist exactly while a selection is edited.
    ScreenshotAnnotationDocument* document() const { return m_document; }
    ScreenshotAnnotationCanvas* canvas() const;
    ScreenshotEditorToolbar* toolbar() const;
    bool isDragging() const { return m_dragging; }

    // The message line at the bottom; stays until the selection is reset.
    std::optional<QString> status() const { return m_status; }
    void setStatus(const QString& status);

    // Back to picking: the selection, its annotations and the status are dropped.
    void resetSelection();
    // Follows the document's crop rectangle (after undo and redo).
    void syncSelectionFromDocument();
    // Keys of the editor; true when the key was used.
    bool handleKey(QKeyEvent* event);

    // The image pixels a view rectangle covers.
    QRectF pixelRect(const QRectF& rect) const;

signals:
    // A mouse press here: this display now holds the selection.
    void activated();
    void cancelRequested();
    void actionRequested(ScreenshotEditorAction action, ScreenshotAnnotationDocument* document);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press(QPointF location);
    void drag(QPointF location);
    void release(QPointF location);
    void pointerMoved(QPointF location);
    std::optional<QRectF> candidateAt(QPointF location) const;
    void beginEditing();
    void layoutEditorChrome();
    void setCropFromSelection();
    void updateCursor();
    void nudge(QPointF offset);
    void drawMagnifier(QPainter& painter, QPointF point) const;
    std::optional<QRectF> highlighted() const { return m_selection ? m_selection : m_hover; }
    // Where the frame, handles and size of the highlight, the magnifier and the message line
    // are drawn now.
    QRegion chromeRegion() const;
    // Asks for a paint of what changed since the last call.
    void refresh();
    double scaleX() const;
    double scaleY() const;

    const CaptureDisplaySnapshot m_snapshot;
    const QList<CaptureWindowCandidate> m_candidates;
    EmojiListStore& m_emojiLists;
    std::optional<QRectF> m_hover;
    QPointF m_pointer;
    std::optional<QRectF> m_selection;
    QPointer<ScreenshotAnnotationDocument> m_document;
    QPointer<ScreenshotAnnotationCanvas> m_canvas;
    QPointer<ScreenshotEditorToolbar> m_toolbar;
    QPointF m_anchor;
    std::optional<QRectF> m_startingRect;
    bool m_dragging = false;
    int m_resizeEdges = 0;
    std::optional<QString> m_status;
    // A press on the canvas near an edge resizes; the canvas's grab then feeds this view.
    bool m_takenFromCanvas = false;
    // The crop rectangle is being set from the selection, not the other way.
    bool m_settingCrop = false;
    // What the last refresh asked to paint.
    std::optional<QRectF> m_shownHighlight;
    QRegion m_shownChrome;
};

} // namespace tessarin
