/*
 * Shows an annotation document and turns mouse, key and wheel input into changes of it. A drag
 * opens a change in the document at mouse down, replaces the annotation by id on each move and
 * commits or reverts at the end; an inline text box follows the same pattern from opening to
 * closing. Every change comes back as a revision signal that only asks for a repaint, and painting
 * rebuilds the cached picture when revision or size differ. Points are converted between canvas
 * and picture through the crop, whose two axes may scale differently.
 */
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationCanvas.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationRenderer.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tessarin {

namespace {

using Tool = ScreenshotAnnotationTool;

// Six canvas points around a click pick an annotation.
constexpr double pickTolerance = 6;
// A shape dragged shorter than this was a click and leaves nothing.
constexpr double shortestShape = 2;

// Returns a copy, so a caller that edits it has to hand it back through replaceAnnotation.
std::optional<ScreenshotAnnotation> findAnnotation(const ScreenshotAnnotationDocument& document, const QUuid& id)
{
    for (const ScreenshotAnnotation& annotation : document.annotations()) {
        if (annotation.id == id)
            return annotation;
    }
    return std::nullopt;
}

// Shift keeps boxes square and segments on the nearest multiple of 45 degrees.
QPointF constrainedEnd(Tool tool, QPointF start, QPointF point)
{
    const double dx = point.x() - start.x(), dy = point.y() - start.y();
    switch (tool) {
    case Tool::rectangle:
    case Tool::ellipse:
    case Tool::mosaic:
    case Tool::redact: {
        // The longer displacement sets the side and each axis keeps its direction: a drag by (30,
        // -10) ends at (30, -30) from the start.
        const double side = std::max(std::abs(dx), std::abs(dy));
        return {start.x() + (dx < 0 ? -side : side), start.y() + (dy < 0 ? -side : side)};
    }
    case Tool::line:
    case Tool::arrow:
    case Tool::highlight: {
        constexpr double step = std::numbers::pi / 4;
        // Only the direction is rounded; the dragged length stays. A drag by (10, 4) points about
        // 22 degrees off the axis, which rounds to 0, and gives a horizontal segment about 10.8
        // long.
        const double angle = std::round(std::atan2(dy, dx) / step) * step;
        const double length = std::hypot(dx, dy);
        return {start.x() + length * std::cos(angle), start.y() + length * std::sin(angle)};
    }
    default:
        return point;
    }
}

// Assistive technology reads the canvas as one picture.
QAccessibleInterface* canvasAccessible(const QString&, QObject* object)
{
    if (auto* canvas = qobject_cast<ScreenshotAnnotationCanvas*>(object))
        return new QAccessibleWidget(canvas, QAccessible::Graphic);
    return nullptr;
}

} // namespace

ScreenshotAnnotationDocument* ScreenshotAnnotationCanvas::document() const
{
    return m_document;
}

ScreenshotInlineTextView* ScreenshotAnnotationCanvas::textEditor() const
{
    return m_textEditor;
}

ScreenshotAnnotationCanvas::ScreenshotAnnotationCanvas(ScreenshotAnnotationDocument* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_observedTool(document->activeTool())
{
    // The static initialiser installs the factory once for the process, however many canvases are
    // made.
    static const bool accessibleCanvases = [] {
        QAccessible::installFactory(&canvasAccessible);
        return true;
    }();
    Q_UNUSED(accessibleCanvases);
    setAccessibleName(tr("截图标注画布"));
    connect(document, &ScreenshotAnnotationDocument::revisionChanged, this, qOverload<>(&QWidget::update));
    connect(document, &ScreenshotAnnotationDocument::activeToolChanged, this, &ScreenshotAnnotationCanvas::toolChanged);
    applyToolState();
}

ScreenshotAnnotationCanvas::~ScreenshotAnnotationCanvas()
{
    // Opening the box began a change in the document. It has to be reverted here, or it would stay
    // pending in a document that outlives the canvas.
    if (m_textEditor) {
        removeTextEditor();
        if (m_document)
            m_document->revertChange();
    }
}

QRect ScreenshotAnnotationCanvas::crop() const
{
    if (!m_document)
        return {};
    return ScreenshotAnnotationRenderer::usableCrop(m_document->cropRect(), m_document->sourceImage().size());
}

// The divisor is at least 1, so an empty crop or a missing document gives a finite scale.
double ScreenshotAnnotationCanvas::scaleX() const { return width() / std::max(double(crop().width()), 1.0); }

double ScreenshotAnnotationCanvas::scaleY() const { return height() / std::max(double(crop().height()), 1.0); }

QPointF ScreenshotAnnotationCanvas::imagePoint(QPointF viewPoint) const
{
    const QRect area = crop();
    // A 400 pixel wide crop starting at x 100 on a 200 point canvas has scale 0.5, so canvas x 50
    // is picture x 200. The lower limit keeps a canvas without size from dividing by zero.
    return {area.x() + viewPoint.x() / std::max(scaleX(), 0.01), area.y() + viewPoint.y() / std::max(scaleY(), 0.01)};
}

QRectF ScreenshotAnnotationCanvas::viewRect(const QRectF& imageRect) const
{
    const QRect area = crop();
    const double sx = scaleX(), sy = scaleY();
    return {(imageRect.x() - area.x()) * sx, (imageRect.y() - area.y()) * sy, imageRect.width() * sx,
            imageRect.height() * sy};
}

// Sets mouse transparency, focus policy and cursor together from the active tool. It must run on
// every tool change, or the canvas would keep taking input meant for the host, or refuse its own.
void ScreenshotAnnotationCanvas::applyToolState()
{
    const bool drawing = m_document && m_document->activeTool() != Tool::selection;
    // In the selection tool the host below adjusts the region.
    setAttribute(Qt::WA_TransparentForMouseEvents, !drawing);
    setFocusPolicy(drawing ? Qt::StrongFocus : Qt::NoFocus);
    if (!drawing)
        unsetCursor();
    else
        setCursor(m_document->activeTool() == Tool::text ? Qt::IBeamCursor : Qt::CrossCursor);
}

void ScreenshotAnnotationCanvas::toolChanged()
{
    if (!m_document)
        return;
    // Compared with the last tool seen, so a repeated signal for the same tool does not end an
    // open box or drag. Both are closed before the new tool's state applies.
    if (m_document->activeTool() != m_observedTool) {
        commitTextEditing();
        finishInteraction();
        m_observedTool = m_document->activeTool();
    }
    applyToolState();
    update();
}

void ScreenshotAnnotationCanvas::paintEvent(QPaintEvent*)
{
    if (!m_document)
        return;
    // The picture is brought up to date here rather than on each signal, so several document
    // changes between two paints cost one rendering.
    refreshShownImage();
    QPainter painter(this);
    if (!m_cachedImage.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), m_cachedImage);
    }
    if (m_document->activeTool() == Tool::selection || m_document->selectedAnnotationID().isNull())
        return;
    const std::optional<ScreenshotAnnotation> selected = findAnnotation(*m_document, m_document->selectedAnnotationID());
    if (!selected)
        return;
    // The outline stands three canvas points outside the bounds. A solid white line is drawn under
    // the accent dashes, so the gaps show white whatever the picture's colours are.
    const QRectF outline = viewRect(selected->bounds()).adjusted(-3, -3, 3, 3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawRect(outline);
    QPen dashes(DesignTokens::accent().in(this), 1);
    dashes.setDashPattern({4, 3});
    painter.setPen(dashes);
    painter.drawRect(outline);
}

QSize ScreenshotAnnotationCanvas::shownPixels() const
{
    const QRect area = crop();
    const double ratio = devicePixelRatioF();
    // Never more pixels than the crop has. On a 1000 point canvas at ratio 2, a crop 4000 pixels
    // wide is shown at 2000 and one 500 wide at 500.
    return {std::min(area.width(), int(std::ceil(width() * ratio))),
            std::min(area.height(), int(std::ceil(height() * ratio)))};
}

void ScreenshotAnnotationCanvas::refreshShownImage()
{
    const QRect area = crop();
    const QSize shown = shownPixels();
    // A canvas or crop without area has nothing to show; the cache is dropped so that a later size
    // starts afresh.
    if (shown.isEmpty()) {
        m_cachedImage = QImage();
        m_cachedRevision = -1;
        return;
    }
    // The revision notices changed contents, the size a resized canvas or another pixel ratio.
    if (m_cachedRevision == m_document->revision() && m_cachedImage.size() == shown)
        return;
    m_cachedRevision = m_document->revision();
    // At full size the document's own rendering serves, and the scaled copy is released.
    if (shown == area.size()) {
        m_scaledCrop = QImage();
        m_cachedImage = m_document->render();
        return;
    }
    // A picture larger than the canvas's pixels is drawn at those: rendered whole at every step of
    // a stroke, a photograph or a capture of two screens held the window for a tenth of a second.
    const QImage& source = m_document->sourceImage();
    // The scaled crop carries no annotations, so it stays valid through a whole stroke and is
    // rebuilt only for another size, area or source image.
    if (m_scaledCrop.size() != shown || m_scaledCropArea != area || m_scaledCropSource != source.cacheKey()) {
        m_scaledCrop = ScreenshotAnnotationRenderer::scaledCrop(source, area, shown);
        m_scaledCropArea = area;
        m_scaledCropSource = source.cacheKey();
    }
    // QImage shares its pixels until one copy is painted on, so drawing here leaves the kept
    // m_scaledCrop without annotations.
    m_cachedImage = m_scaledCrop;
    for (const ScreenshotAnnotation& annotation : m_document->annotations())
        ScreenshotAnnotationRenderer::draw(m_cachedImage, annotation, area);
}

void ScreenshotAnnotationCanvas::mousePressEvent(QMouseEvent* event) { press(event, 1); }

// Qt sends the second press of a quick pair as a double click instead of a press. Drawing tools
// would lose that click if it were not handled the same way.
void ScreenshotAnnotationCanvas::mouseDoubleClickEvent(QMouseEvent* event) { press(event, 2); }

// Handles a press in four stages: it ends open text entry, lets the move tool pick something,
// clears the selection, then creates an annotation or opens a text box. Stamps are complete at
// once; other shapes leave a change open for the move and release handlers.
void ScreenshotAnnotationCanvas::press(QMouseEvent* event, int clickCount)
{
    ScreenshotAnnotationDocument* document = m_document;
    // An ignored event travels on to the parent widget.
    if (!document || document->activeTool() == Tool::selection || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A click anywhere outside the box ends text entry.
    commitTextEditing();
    setFocus(Qt::MouseFocusReason);
    const QPointF point = imagePoint(event->position());
    m_dragOrigin = point;

    if (document->activeTool() == Tool::move) {
        // The tolerance is given in canvas points and compared in picture pixels: at scale 0.5, 6
        // points become 12 pixels. The smaller scale is used, so neither axis gets less than the
        // intended reach.
        const double tolerance = pickTolerance / std::max(std::min(scaleX(), scaleY()), 0.01);
        if (const std::optional<ScreenshotAnnotation> hit = document->annotationAt(point, tolerance)) {
            document->selectAnnotation(hit->id);
            if (hit->tool == Tool::text && clickCount >= 2) {
                beginTextEditing(*hit);
                return;
            }
            // The change opens before anything moves. If the mouse is released in place, the
            // document finds its state unchanged and records no undo step.
            document->beginChange();
            m_movingOriginal = *hit;
            return;
        }
    }
    // Reached by the drawing tools and by a move click that hit nothing, which thus deselects.
    document->selectAnnotation({});
    const Tool tool = document->activeTool();
    if (tool == Tool::move)
        return;
    if (tool == Tool::text) {
        beginTextEditing(std::nullopt, point);
        return;
    }

    ScreenshotAnnotation annotation = document->makeAnnotation(tool, point);
    // The snapshot has to be taken before the annotation is added, so that undo or Escape removes
    // it again.
    document->beginChange();
    if (tool == Tool::number) {
        // Half the side of the stamp's box, which is centred on the click: stroke width 4 gives 20
        // and a 40 by 40 box, while width 2 would give 10 and is raised to 18.
        const double size = std::max(5 * document->strokeWidth(), 18.0);
        annotation.text = QString::number(document->nextNumber());
        annotation.fontSize = size;
        annotation.start = point - QPointF(size, size);
        annotation.end = point + QPointF(size, size);
        document->addAnnotation(annotation);
        document->commitChange();
    } else if (tool == Tool::emoji) {
        annotation.text = document->selectedEmoji();
        annotation.fontSize = std::max(12 * document->strokeWidth(), 32.0);
        const QSizeF size = textSize(annotation.text, annotation.fontSize);
        // The click is the top left corner here, not the centre, and the box is measured to fit
        // the emoji.
        annotation.end = point + QPointF(size.width(), size.height());
        document->addAnnotation(annotation);
        document->commitChange();
    } else {
        // The change stays open. The id tells the move and release handlers which annotation is
        // growing.
        m_drawingID = annotation.id;
        document->addAnnotation(annotation);
    }
    update();
}

void ScreenshotAnnotationCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_document)
        return;
    const QPointF point = imagePoint(event->position());
    if (m_movingOriginal) {
        // Always measured from where the annotation was at mouse down, so drags never drift.
        ScreenshotAnnotation moved = *m_movingOriginal;
        moved.moveBy(point - m_dragOrigin);
        m_document->replaceAnnotation(moved);
    } else if (!m_drawingID.isNull()) {
        if (std::optional<ScreenshotAnnotation> drawn = findAnnotation(*m_document, m_drawingID)) {
            // Shift is read at every move, so it can be pressed or released during the drag. A pen
            // stroke passes through constrainedEnd unchanged.
            drawn->end = event->modifiers() & Qt::ShiftModifier ? constrainedEnd(drawn->tool, drawn->start, point)
                                                                  : point;
            if (drawn->tool == Tool::pen) {
                const double sx = scaleX();
                // The spacing is 0.8 canvas points in picture pixels, such as 1.6 at scale 0.5.
                // Below scale 0.01 it stays at 80, the value at that limit.
                const double spacing = sx < 0.01 ? 80 : 0.8 / sx;
                // Points closer than that add nothing visible; skip them without a redraw.
                if (!drawn->points.isEmpty() && QLineF(drawn->points.last(), point).length() < spacing)
                    return;
                drawn->points.append(point);
            }
            m_document->replaceAnnotation(*drawn);
        }
    }
    update();
}

void ScreenshotAnnotationCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button must not end a drag held with the left one.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    finishInteraction();
}

// Serves both a mouse release and a change of tool. Without a drag in progress it leaves the
// document alone and only repaints.
void ScreenshotAnnotationCanvas::finishInteraction()
{
    if (m_document) {
        bool reverted = false;
        if (!m_drawingID.isNull()) {
            const std::optional<ScreenshotAnnotation> drawn = findAnnotation(*m_document, m_drawingID);
            // A drag by (1, 1) is about 1.4 pixels long and is taken back. Pen strokes are exempt,
            // so a click with the pen leaves a dot.
            if (drawn && drawn->tool != Tool::pen && QLineF(drawn->start, drawn->end).length() < shortestShape) {
                m_document->revertChange();
                reverted = true;
            }
        }
        // The release after a click that opened a text box also arrives here, while the box's
        // change is pending. Committing without this test would close that change early, and
        // cancelling the text could no longer revert it.
        if (!reverted && (!m_drawingID.isNull() || m_movingOriginal))
            m_document->commitChange();
    }
    m_drawingID = QUuid();
    m_movingOriginal.reset();
    update();
}

void ScreenshotAnnotationCanvas::keyPressEvent(QKeyEvent* event)
{
    ScreenshotAnnotationDocument* document = m_document;
    if (!document) {
        QWidget::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Qt reports the Command key as ControlModifier on macOS. During a drag the document's undo
    // takes back the pending change, so the drag has to be forgotten too, or the next mouse move
    // would go on altering the document outside any change.
    if ((modifiers & Qt::ControlModifier) && event->key() == Qt::Key_Z) {
        if (modifiers & Qt::ShiftModifier)
            document->redo();
        else
            document->undo();
        m_drawingID = QUuid();
        m_movingOriginal.reset();
        update();
        return;
    }
    if (document->activeTool() == Tool::move) {
        // Steps are picture pixels, so on a scaled-down picture one press moves less than a canvas
        // point.
        const double step = modifiers & Qt::ShiftModifier ? 10 : 1;
        std::optional<QPointF> offset;
        switch (event->key()) {
        case Qt::Key_Left: offset = QPointF(-step, 0); break;
        case Qt::Key_Right: offset = QPointF(step, 0); break;
        case Qt::Key_Down: offset = QPointF(0, step); break;
        case Qt::Key_Up: offset = QPointF(0, -step); break;
        default: break;
        }
        // An arrow key is consumed in the move tool even when nothing is selected.
        if (offset) {
            // Each press is its own undo step.
            if (std::optional<ScreenshotAnnotation> selected = document->selectedAnnotation()) {
                document->beginChange();
                selected->moveBy(*offset);
                document->replaceAnnotation(*selected);
                document->commitChange();
            }
            update();
            return;
        }
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        // A newly added annotation is selected, so this also removes a shape right after it was
        // drawn, without switching tools.
        document->deleteSelection();
        update();
        return;
    }
    // Escape is taken only during a drag. Otherwise it goes to QWidget, which ignores it and so
    // lets the parent have it.
    if (event->key() == Qt::Key_Escape && (!m_drawingID.isNull() || m_movingOriginal)) {
        document->revertChange();
        m_drawingID = QUuid();
        m_movingOriginal.reset();
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenshotAnnotationCanvas::wheelEvent(QWheelEvent* event)
{
    if (!m_document || !(event->modifiers() & Qt::AltModifier)) {
        QWidget::wheelEvent(event);
        return;
    }
    // The windowing system may turn an Alt-wheel into a horizontal one.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // Each event changes the width by one whatever its delta. The document limits the result and,
    // in the move tool, applies it to the selected annotation as well.
    if (delta != 0)
        m_document->applyStrokeWidth(m_document->strokeWidth() + (delta > 0 ? 1 : -1));
    event->accept();
}

// Opens a document change, places a text box over the annotation and gives the document handlers
// to end it. The text reaches the document only in commitTextEditing; until then m_textAnnotation
// holds the annotation being written, new or existing.
void ScreenshotAnnotationCanvas::beginTextEditing(const std::optional<ScreenshotAnnotation>& existing,
                                                  QPointF imagePoint)
{
    ScreenshotAnnotationDocument* document = m_document;
    if (!document)
        return;
    // An earlier box has to close first: while its change is pending, beginChange would keep the
    // old snapshot and both texts would share one undo step.
    commitTextEditing();
    m_observedTool = document->activeTool();
    document->beginChange();
    const ScreenshotAnnotation annotation = existing ? *existing : document->makeAnnotation(Tool::text, imagePoint);
    m_textAnnotation = annotation;

    const QPointF origin = viewRect(QRectF(annotation.start, QSizeF())).topLeft();
    // The box shows at least size 12 so that typing stays legible: 40 picture pixels at scale 0.25
    // would be 10. The annotation's own font size is not touched.
    const double fontSize = std::max(annotation.fontSize * scaleY(), 12.0);
    // The width is the room to the right of the origin, held between 60 and 320. A font size of 20
    // gives a height of 2.8 * 20 + 12 = 68.
    const QSize size(int(std::max(std::min(width() - origin.x(), 320.0), 60.0)),
                     int(std::ceil(std::max(2.8 * fontSize + 12, 52.0))));

    auto* box = new ScreenshotInlineTextView(this);
    box->setFont(Typography::systemFont(fontSize));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, annotation.color);
    palette.setColor(QPalette::Base, Qt::transparent);
    box->setPalette(palette);
    box->setAutoFillBackground(false);
    box->viewport()->setAutoFillBackground(false);
    box->setFrameStyle(QFrame::NoFrame);
    // A style sheet of the host would otherwise paint its background into the box.
    box->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    box->setAcceptRichText(false);
    box->setUndoRedoEnabled(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QTextEdit::WidgetWidth);
    box->document()->setDocumentMargin(5);
    box->setPlainText(annotation.text);
    box->setGeometry(QRect(origin.toPoint(), size));
    box->setMinimumSize(size);
    // With the minimum set to the same width, the box keeps its width, and typing changes only its
    // height.
    box->setMaximumWidth(size.width());
    box->setAccessibleName(tr("截图标注文字，回车完成，Shift回车换行，Escape取消"));

    // The handlers are kept by the box and the document, and the document outlives the canvas, so
    // they hold a guarded pointer instead of a bare one.
    QPointer<ScreenshotAnnotationCanvas> canvas(this);
    box->onCommit = [canvas] {
        if (canvas)
            canvas->commitTextEditing();
    };
    box->onCancel = [canvas] {
        if (canvas)
            canvas->cancelTextEditing();
    };
    connect(box, &QTextEdit::textChanged, this, &ScreenshotAnnotationCanvas::resizeTextEditor);
    m_textEditor = box;
    box->show();
    // Through these the document can end the text itself: selectTool commits it and undo cancels
    // it.
    document->installTextEditing(
        [canvas] {
            if (canvas)
                canvas->commitTextEditing();
        },
        [canvas] {
            if (canvas)
                canvas->cancelTextEditing();
        });

    window()->raise();
    window()->activateWindow();
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    // The window may take its activation only after this turn; focus the box again then.
    QPointer<ScreenshotInlineTextView> opened(box);
    QTimer::singleShot(0, this, [this, opened] {
        // By the next turn the box may be gone or replaced, or the tool changed; taking the focus
        // then would disturb whatever came after.
        if (!opened || opened != m_textEditor || !m_document || m_document->activeTool() != Tool::text)
            return;
        window()->activateWindow();
        opened->setFocus(Qt::OtherFocusReason);
    });
    update();
}

// Called freely before presses, tool changes and new boxes, since it does nothing without an open
// one. The new annotation enters the document only here, with its box measured from the final
// text.
void ScreenshotAnnotationCanvas::commitTextEditing()
{
    if (!m_textEditor || !m_textAnnotation)
        return;
    m_textEditor->acceptComposition();
    const QString text = m_textEditor->toPlainText();
    // Text and annotation are copied out before removeTextEditor, which clears both members.
    ScreenshotAnnotation annotation = *m_textAnnotation;
    removeTextEditor();
    ScreenshotAnnotationDocument* document = m_document;
    if (!document)
        return;
    // A blank box adds nothing and never clears an existing text.
    if (text.trimmed().isEmpty()) {
        document->revertChange();
        update();
        return;
    }
    annotation.text = text;
    const QSizeF size = textSize(text, annotation.fontSize);
    annotation.end = annotation.start + QPointF(size.width(), size.height());
    // An edited annotation is already in the document and keeps its place in the order; a new one
    // is not there yet and goes on top.
    if (findAnnotation(*document, annotation.id))
        document->replaceAnnotation(annotation);
    else
        document->addAnnotation(annotation);
    document->commitChange();
    update();
}

// Leaves the document as it was when the box opened, whatever has been typed.
void ScreenshotAnnotationCanvas::cancelTextEditing()
{
    if (!m_textEditor)
        return;
    removeTextEditor();
    if (m_document)
        m_document->revertChange();
    update();
}

void ScreenshotAnnotationCanvas::removeTextEditor()
{
    // The members are cleared before the box is touched, so a call that arrives during the
    // teardown, for instance from a focus change, finds no open box and returns.
    QPointer<ScreenshotInlineTextView> box = m_textEditor;
    m_textEditor = nullptr;
    m_textAnnotation.reset();
    if (m_document)
        m_document->removeTextEditing();
    if (!box)
        return;
    // The box lives on until its deferred deletion; cut off here, it can no longer resize or end a
    // box opened after it.
    disconnect(box, nullptr, this, nullptr);
    box->onCommit = nullptr;
    box->onCancel = nullptr;
    // The focus returns to the canvas so that its keys keep working, but only if the box had it
    // and the current tool lets the canvas take it.
    if (box->hasFocus() && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::OtherFocusReason);
    box->hide();
    // It may be inside its own key handler.
    box->deleteLater();
}

void ScreenshotAnnotationCanvas::resizeTextEditor()
{
    if (!m_textEditor)
        return;
    // The document's height holds the text and both margins.
    const double used = m_textEditor->document()->size().height() + 8;
    // The height follows the text both ways but never falls below the height the box opened with.
    m_textEditor->resize(m_textEditor->width(), std::max(m_textEditor->minimumHeight(), int(std::ceil(used))));
}

// Splitting keeps empty lines, so a trailing line break adds a line and an empty text still counts
// as one.
QSizeF ScreenshotAnnotationCanvas::textSize(const QString& text, double fontSize)
{
    const QFontMetricsF metrics(Typography::systemFont(fontSize));
    const double whole = metrics.size(0, text).width();
    double widestLine = 0;
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines)
        widestLine = std::max(widestLine, metrics.horizontalAdvance(line));
    const double lineHeight = metrics.ascent() + metrics.descent() + metrics.leading();
    return {std::ceil(std::max(whole, widestLine)) + 6,
            std::max(std::ceil(lineHeight * lines.size()) + 8, 1.5 * fontSize)};
}

} // namespace tessarin
