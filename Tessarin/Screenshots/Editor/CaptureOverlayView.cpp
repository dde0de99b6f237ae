/*
 * Turns mouse and key input on one display into a selection, then runs the editing of it. Input
 * passes through press(), drag() and release(); a first release that leaves a usable rectangle
 * calls beginEditing(), which creates the document, canvas and toolbar. Whether m_document is set
 * separates picking from editing in nearly every handler. While editing, the selection in view
 * points and the document's crop in image pixels mirror each other, and m_settingCrop stops one
 * update from echoing back as the other. resetSelection() returns to picking, and changes to what
 * is shown end in refresh().
 */
#include "Tessarin/Screenshots/Editor/CaptureOverlayView.h"

#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationCanvas.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayGeometry.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotEditorToolbar.h"

#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace Geometry = CaptureOverlayGeometry;
using Tool = ScreenshotAnnotationTool;

namespace {

// A press and release closer than this picked a window (or the display) instead of a region.
constexpr double clickDistance = 3;

// Looks at the key alone, so handleKey() must have dealt with Control, Alt and Meta combinations
// before asking.
std::optional<Tool> toolForKey(int key)
{
    switch (key) {
    case Qt::Key_C: return Tool::selection;
    case Qt::Key_V: return Tool::move;
    case Qt::Key_R: return Tool::rectangle;
    case Qt::Key_O: return Tool::ellipse;
    case Qt::Key_L: return Tool::line;
    case Qt::Key_A: return Tool::arrow;
    case Qt::Key_P: return Tool::pen;
    case Qt::Key_H: return Tool::highlight;
    case Qt::Key_N: return Tool::number;
    case Qt::Key_M: return Tool::mosaic;
    case Qt::Key_B: return Tool::redact;
    case Qt::Key_T: return Tool::text;
    case Qt::Key_E: return Tool::emoji;
    default: return std::nullopt;
    }
}

} // namespace

CaptureOverlayView::CaptureOverlayView(CaptureDisplaySnapshot snapshot, QList<CaptureWindowCandidate> candidates,
                                       QPointF globalPointer, EmojiListStore& emojiLists, QWidget* parent)
    : QWidget(parent)
    , m_snapshot(std::move(snapshot))
    , m_candidates(std::move(candidates))
    , m_emojiLists(emojiLists)
{
    // Rounded up so that a fractional frame is still covered: 1366.5 points wide gives a view of
    // 1367.
    resize(int(std::ceil(m_snapshot.frame.width())), int(std::ceil(m_snapshot.frame.height())));
    setAccessibleName(tr("截图选区，单击窗口或拖动选择范围"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and the hover and magnifier
    // would stand still.
    setMouseTracking(true);
    // paintEvent() fills each requested part with the picture, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pointer = Geometry::viewPoint(globalPointer, m_snapshot.frame);
    // Finds the hover before any mouse event arrives, so the first paint already highlights the
    // window under the pointer. The list order decides between overlapping windows: the first that
    // contains the pointer wins.
    for (const CaptureWindowCandidate& candidate : m_candidates) {
        if (candidate.frame.contains(globalPointer)) {
            const QRectF visible = Geometry::viewRect(candidate.frame, m_snapshot.frame).intersected(rect());
            if (!visible.isEmpty())
                m_hover = visible;
            // Stops even when nothing of that window is visible here; windows later in the list
            // are not tried.
            break;
        }
    }
    // Gives refresh() a starting state to compare its first change against.
    m_shownHighlight = highlighted();
    m_shownChrome = chromeRegion();
    updateCursor();
}

CaptureOverlayView::~CaptureOverlayView()
{
    // The toolbar and the canvas hold the document; they go first. The canvas's last events
    // (sent while it is a plain widget already) must not reach the filter, which reads it as a
    // canvas.
    delete m_toolbar;
    // The pointers are null when nothing is being edited or after a reset, and deleting null does
    // nothing.
    if (m_canvas)
        m_canvas->removeEventFilter(this);
    // Deleted by hand because the base class would remove its children in its own order, with the
    // document among them.
    delete m_canvas;
    delete m_document;
}

ScreenshotAnnotationCanvas* CaptureOverlayView::canvas() const { return m_canvas; }

ScreenshotEditorToolbar* CaptureOverlayView::toolbar() const { return m_toolbar; }

// Image pixels per view point across: a picture 2880 pixels wide on a frame of 1440 points gives
// 2. An empty frame gives 1 instead of dividing by zero.
double CaptureOverlayView::scaleX() const
{
    return m_snapshot.frame.width() > 0 ? m_snapshot.image.width() / m_snapshot.frame.width() : 1.0;
}

double CaptureOverlayView::scaleY() const
{
    return m_snapshot.frame.height() > 0 ? m_snapshot.image.height() / m_snapshot.frame.height() : 1.0;
}

QRectF CaptureOverlayView::pixelRect(const QRectF& rect) const
{
    return Geometry::pixelRect(rect, m_snapshot.frame.size(), m_snapshot.image.size());
}

void CaptureOverlayView::setStatus(const QString& status)
{
    m_status = status;
    refresh();
}

// Converts to global space, where y grows upward, before testing the windows. On a frame with left
// 1440, top 0 and height 900, the view point (10, 100) becomes (1450, 800).
std::optional<QRectF> CaptureOverlayView::candidateAt(QPointF location) const
{
    const QPointF global(m_snapshot.frame.left() + location.x(), m_snapshot.frame.bottom() - location.y());
    for (const CaptureWindowCandidate& candidate : m_candidates) {
        if (candidate.frame.contains(global)) {
            const QRectF visible = Geometry::viewRect(candidate.frame, m_snapshot.frame).intersected(rect());
            // The first window containing the point decides the answer, even if its part on this
            // display is empty.
            if (visible.isEmpty())
                return std::nullopt;
            return visible;
        }
    }
    return std::nullopt;
}

void CaptureOverlayView::refresh()
{
    // A whole display is millions of pixels: a move repaints only where the dimming changed and
    // where the frames, sizes, magnifier and message line were or are now.
    const std::optional<QRectF> now = highlighted();
    const QRegion chrome = chromeRegion();
    const auto area = [](const std::optional<QRectF>& r) { return r ? QRegion(r->toAlignedRect()) : QRegion(); };
    // The exclusive or leaves only the area whose dimming flipped: widening a highlight from 100
    // to 110 points repaints a strip of 10. The old chrome is included so that it gets erased, the
    // new so that it gets drawn, and this also covers a message whose text alone changed.
    update(area(m_shownHighlight).xored(area(now)) + chrome + m_shownChrome);
    m_shownHighlight = now;
    m_shownChrome = chrome;
}

void CaptureOverlayView::updateCursor() { setCursor(m_document ? Qt::ArrowCursor : Qt::CrossCursor); }

void CaptureOverlayView::mousePressEvent(QMouseEvent* event)
{
    // The toolbar's gaps are the toolbar's, never the start of a new region.
    if (m_toolbar && m_toolbar->isVisible() && m_toolbar->geometry().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    // The right button goes back one stage: from editing to picking, and from picking out of the
    // capture.
    if (event->button() == Qt::RightButton) {
        if (m_document)
            resetSelection();
        else
            emit cancelRequested();
        return;
    }
    if (event->button() == Qt::LeftButton)
        press(event->position());
}

// A running drag owns the moves; otherwise they only update the hover and the magnifier.
void CaptureOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        drag(event->position());
    else
        pointerMoved(event->position());
}

void CaptureOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        release(event->position());
}

// The canvas lies over the selection and receives the mouse there first, so this filter claims the
// presses that should resize. Returning true keeps an event from the canvas; whatever is not
// claimed goes on to it as usual.
bool CaptureOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_canvas || !m_selection)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so it has to be able to start a resize
    // too.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF location = m_canvas->mapTo(this, mouse->position());
        // Near an edge the selection is resized, whatever the tool.
        if (mouse->button() == Qt::LeftButton && Geometry::hitEdges(location, *m_selection) != 0) {
            m_takenFromCanvas = true;
            press(location);
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        // Moves are claimed only after a claimed press, which leaves the strokes of the drawing
        // tools to the canvas.
        if (m_takenFromCanvas) {
            drag(m_canvas->mapTo(this, static_cast<QMouseEvent*>(event)->position()));
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Only the left button ends the resize; releasing another one meanwhile leaves it running.
        if (m_takenFromCanvas && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_takenFromCanvas = false;
            release(m_canvas->mapTo(this, static_cast<QMouseEvent*>(event)->position()));
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void CaptureOverlayView::pointerMoved(QPointF location)
{
    m_pointer = location;
    // The hover is frozen while editing. highlighted() falls back to it as soon as the selection
    // is reset.
    if (!m_document)
        m_hover = candidateAt(location);
    refresh();
}

void CaptureOverlayView::press(QPointF location)
{
    // The session resets any other display's selection first.
    emit activated();
    setFocus(Qt::MouseFocusReason);
    m_anchor = location;
    m_pointer = location;
    // Stays empty when there is no selection yet, which is how drag() tells a new region from a
    // move or resize.
    m_startingRect = m_selection;
    m_dragging = true;
    // Zero means that no edge was hit: the drag then moves the selection or draws a new one.
    m_resizeEdges = m_selection ? Geometry::hitEdges(location, *m_selection) : 0;
    if (m_document) {
        // With another tool active only the edges react here; a press elsewhere in the view leaves
        // the selection alone.
        if (m_document->activeTool() != Tool::selection && m_resizeEdges == 0) {
            m_dragging = false;
            return;
        }
        // The reset empties m_startingRect and m_document but leaves m_anchor, so the same press
        // goes on as the start of a new region.
        if (m_resizeEdges == 0 && !m_selection->contains(location)) {
            // A press outside with the selection tool starts over here.
            resetSelection();
            m_dragging = true;
        }
        // The whole move or resize is one undo step.
        if (m_document)
            m_document->beginChange();
    }
    refresh();
}

void CaptureOverlayView::drag(QPointF location)
{
    if (!m_dragging)
        return;
    // Qt keeps sending moves to the pressed widget when the pointer leaves it, so positions are
    // held inside the view: x of -20 becomes 0.
    const QPointF point(std::clamp(location.x(), 0.0, double(width())), std::clamp(location.y(), 0.0, double(height())));
    m_pointer = point;
    if (m_startingRect && m_document) {
        // Computed from the rectangle at the press, not from the last step, so rounding and limits
        // do not add up over a long drag.
        m_selection = m_resizeEdges != 0 ? Geometry::resized(*m_startingRect, m_resizeEdges, point, rect())
                                         : Geometry::moved(*m_startingRect, point - m_anchor, rect());
        setCropFromSelection();
        layoutEditorChrome();
    } else {
        // Normalizing allows dragging up or left: from (300, 200) to (100, 50) gives a rectangle
        // at (100, 50) of 200 by 150.
        m_selection = QRectF(m_anchor, point).normalized().intersected(rect());
    }
    refresh();
}

void CaptureOverlayView::release(QPointF location)
{
    if (!m_dragging)
        return;
    // Cleared before the layout below, which shows the toolbar only when no drag is running.
    m_dragging = false;
    if (m_document) {
        // Closes the change that press() opened.
        m_document->commitChange();
    } else {
        const QPointF point(std::clamp(location.x(), 0.0, double(width())),
                            std::clamp(location.y(), 0.0, double(height())));
        // A press at (100, 100) released at (102, 102) moved about 2.8 points and counts as a
        // click; one released at (103, 100) moved exactly 3 and counts as a drag.
        if (QLineF(m_anchor, point).length() < clickDistance)
            m_selection = m_hover ? *m_hover : QRectF(rect());
        else
            m_selection = QRectF(m_anchor, point).normalized().intersected(rect());
        // Too small to edit, so the view stays in picking and no document is created. A clicked
        // window with only a sliver on this display ends here as well.
        if (m_selection->width() < Geometry::smallestSide || m_selection->height() < Geometry::smallestSide) {
            m_selection.reset();
            m_startingRect.reset();
            m_resizeEdges = 0;
            refresh();
            return;
        }
        beginEditing();
    }
    m_startingRect.reset();
    m_resizeEdges = 0;
    layoutEditorChrome();
    refresh();
}

void CaptureOverlayView::beginEditing()
{
    m_document = new ScreenshotAnnotationDocument(m_snapshot.image, pixelRect(*m_selection), this);
    // Undo and redo change the crop inside the document, and the selection must follow. Changes
    // that came from the selection itself are skipped.
    connect(m_document, &ScreenshotAnnotationDocument::cropRectChanged, this, [this] {
        if (!m_settingCrop)
            syncSelectionFromDocument();
    });
    m_canvas = new ScreenshotAnnotationCanvas(m_document, this);
    m_canvas->installEventFilter(this);
    m_canvas->show();
    m_toolbar = new ScreenshotEditorToolbar(*m_document, true, m_emojiLists, this);
    connect(m_toolbar, &ScreenshotEditorToolbar::toolPicked, this, &CaptureOverlayView::updateCursor);
    connect(m_toolbar, &ScreenshotEditorToolbar::actionTriggered, this, [this](ScreenshotEditorAction action) {
        if (m_document)
            emit actionRequested(action, m_document);
    });
    m_toolbar->show();
    // Keeps the toolbar above the canvas wherever the two overlap.
    m_toolbar->raise();
    layoutEditorChrome();
    updateCursor();
}

// Places the canvas and toolbar around the selection, and must run after each change to
// m_selection while editing. The canvas gets whole points, while the selection keeps its
// fractions.
void CaptureOverlayView::layoutEditorChrome()
{
    if (!m_selection)
        return;
    if (m_canvas)
        m_canvas->setGeometry(m_selection->toRect());
    if (m_toolbar) {
        m_toolbar->setGeometry(
            Geometry::toolbarFrame(*m_selection, size(), ScreenshotEditorToolbar::hostHeight).toRect());
        // Out of the way while the selection moves.
        m_toolbar->setVisible(!m_dragging);
    }
}

void CaptureOverlayView::setCropFromSelection()
{
    if (!m_document || !m_selection)
        return;
    // Without the flag, a crop change raised by this call would overwrite the selection with one
    // converted back from pixels in the middle of a drag.
    m_settingCrop = true;
    m_document->setCropRect(pixelRect(*m_selection));
    m_settingCrop = false;
}

// Works in any state, since each part is checked before use. m_dragging is left as it is because
// press() resets in the middle of starting a drag.
void CaptureOverlayView::resetSelection()
{
    m_selection.reset();
    // Deleted later: the reset may come from inside one of their own handlers.
    if (m_toolbar) {
        m_toolbar->hide();
        m_toolbar->deleteLater();
    }
    if (m_canvas) {
        m_canvas->removeEventFilter(this);
        m_canvas->hide();
        m_canvas->deleteLater();
    }
    if (m_document) {
        // The document lives on until the event loop deletes it, and a late crop change must not
        // bring the selection back.
        disconnect(m_document, nullptr, this, nullptr);
        m_document->deleteLater();
    }
    // Cleared by hand because a QPointer turns null only when its object is destroyed, and the
    // other methods must see picking at once.
    m_toolbar = nullptr;
    m_canvas = nullptr;
    m_document = nullptr;
    m_startingRect.reset();
    m_status.reset();
    m_takenFromCanvas = false;
    updateCursor();
    refresh();
}

// Goes from crop to selection only and never writes the crop back, so the two cannot call each
// other endlessly.
void CaptureOverlayView::syncSelectionFromDocument()
{
    if (!m_document)
        return;
    m_selection = Geometry::selectionFromCrop(m_document->cropRect(), m_snapshot.frame.size(), m_snapshot.image.size());
    layoutEditorChrome();
    refresh();
}

// Needs a document, which handleKey() has checked. The offset counts image pixels, and each key
// press becomes its own undo step. With tools other than selection and move nothing happens,
// though the key still counts as used.
void CaptureOverlayView::nudge(QPointF offset)
{
    ScreenshotAnnotationDocument* document = m_document;
    if (document->activeTool() == Tool::selection) {
        document->beginChange();
        document->setCropRect(Geometry::nudgedCrop(document->cropRect(), offset, document->sourceImage().size()));
        document->commitChange();
        syncSelectionFromDocument();
    } else if (document->activeTool() == Tool::move) {
        if (std::optional<ScreenshotAnnotation> selected = document->selectedAnnotation()) {
            document->beginChange();
            // The annotation is a copy, so the move takes effect only once it is put back into the
            // document.
            selected->moveBy(offset);
            document->replaceAnnotation(*selected);
            document->commitChange();
        }
    }
}

// The order of the tests matters: Control combinations come before the plain letters, since C
// alone picks a tool while Control and C copies.
bool CaptureOverlayView::handleKey(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Tested before the document, so Escape cancels during picking too.
    if (key == Qt::Key_Escape) {
        emit cancelRequested();
        return true;
    }
    // Nothing to act on yet; and while a text is typed, its keys are the text box's.
    if (!m_document || m_document->isEditingText())
        return false;
    if (modifiers & Qt::ControlModifier) {
        std::optional<ScreenshotEditorAction> action;
        switch (key) {
        case Qt::Key_Z:
            action = modifiers & Qt::ShiftModifier ? ScreenshotEditorAction::redo : ScreenshotEditorAction::undo;
            break;
        case Qt::Key_C: action = ScreenshotEditorAction::copy; break;
        case Qt::Key_S: action = ScreenshotEditorAction::save; break;
        default: return false;
        }
        emit actionRequested(*action, m_document);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        emit actionRequested(ScreenshotEditorAction::done, m_document);
        return true;
    }
    // Comes before the Alt and Meta test because the modifiers take part in working out the
    // offset.
    if (const std::optional<QPointF> offset = Geometry::arrowKeyOffset(key, modifiers)) {
        nudge(*offset);
        return true;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        m_document->deleteSelection();
        return true;
    }
    // Shift is not excluded, so a shifted letter still picks its tool.
    if (modifiers & (Qt::MetaModifier | Qt::AltModifier))
        return false;
    if (const std::optional<Tool> tool = toolForKey(key)) {
        m_document->selectTool(*tool);
        // Takes the keyboard back from a child such as the toolbar, so that the next shortcut
        // arrives here.
        setFocus(Qt::ShortcutFocusReason);
        updateCursor();
        return true;
    }
    if (key == Qt::Key_BracketRight || key == Qt::Key_BracketLeft) {
        m_document->applyStrokeWidth(m_document->strokeWidth() + (key == Qt::Key_BracketRight ? 1 : -1));
        return true;
    }
    return false;
}

void CaptureOverlayView::keyPressEvent(QKeyEvent* event)
{
    // The base class ignores unused keys, which lets Qt pass them on to the parent widget.
    if (handleKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

} // namespace tessarin
