/*
 * Holds the annotations over a picture together with the crop, the tool settings, the selection
 * and the undo history. An edit takes a snapshot with beginChange, alters the list and ends with
 * commitChange, which stores the snapshot as an undo step, or with revertChange, which restores
 * it. Property signals go out when a value differs, while the revision is the general notice to
 * redraw. Open text entry belongs to a view, which installs two handlers through which the
 * document can finish or cancel it.
 */
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessarin {

namespace {

// A decimal integer with an optional sign and digits only; anything else (or an overflow)
// is no number.
std::optional<qint64> parseStampNumber(const QString& text)
{
    qsizetype index = 0;
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        index = 1;
    // A sign alone, like an empty text, is no number.
    if (index == text.size())
        return std::nullopt;
    for (qsizetype at = index; at < text.size(); ++at) {
        // Checked by hand because toLongLong would also accept surrounding spaces.
        if (text[at] < u'0' || text[at] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

ScreenshotAnnotationDocument::ScreenshotAnnotationDocument(QImage sourceImage, QRectF cropRect, QObject* parent)
    : QObject(parent)
    , m_sourceImage(std::move(sourceImage))
    , m_cropRect(cropRect)
    , m_color(DesignTokens::systemRed().light)
    , m_selectedEmoji(QStringLiteral("🙂"))
{
}

ScreenshotAnnotationDocument::~ScreenshotAnnotationDocument() = default;

void ScreenshotAnnotationDocument::setCropRect(QRectF cropRect)
{
    const bool changed = cropRect != m_cropRect;
    m_cropRect = cropRect;
    if (changed)
        emit cropRectChanged();
    // Raised even for an equal rectangle, so setting the crop always causes a redraw.
    incrementRevision();
}

void ScreenshotAnnotationDocument::setActiveTool(ScreenshotAnnotationTool tool)
{
    if (tool == m_activeTool)
        return;
    // Stored before the signal, so that slots read the new tool.
    m_activeTool = tool;
    emit activeToolChanged();
}

void ScreenshotAnnotationDocument::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
}

void ScreenshotAnnotationDocument::setStrokeWidth(double width)
{
    if (width == m_strokeWidth)
        return;
    m_strokeWidth = width;
    emit strokeWidthChanged();
}

void ScreenshotAnnotationDocument::setSelectedEmoji(const QString& emoji)
{
    if (emoji == m_selectedEmoji)
        return;
    m_selectedEmoji = emoji;
    emit selectedEmojiChanged();
}

void ScreenshotAnnotationDocument::setAnnotations(const QList<ScreenshotAnnotation>& annotations)
{
    if (annotations == m_annotations)
        return;
    m_annotations = annotations;
    emit annotationsChanged();
}

void ScreenshotAnnotationDocument::setSelectedAnnotationID(const QUuid& id)
{
    if (id == m_selectedAnnotationID)
        return;
    m_selectedAnnotationID = id;
    emit selectedAnnotationIDChanged();
}

void ScreenshotAnnotationDocument::incrementRevision()
{
    ++m_revision;
    emit revisionChanged();
}

void ScreenshotAnnotationDocument::installTextEditing(std::function<void()> finish, std::function<void()> cancel)
{
    m_finishTextEditing = std::move(finish);
    m_cancelTextEditing = std::move(cancel);
}

void ScreenshotAnnotationDocument::removeTextEditing()
{
    m_finishTextEditing = nullptr;
    m_cancelTextEditing = nullptr;
}

// The handlers remove themselves while they run, so each is called from a copy.
void ScreenshotAnnotationDocument::finishTextEditing()
{
    if (const std::function<void()> finish = m_finishTextEditing)
        finish();
}

void ScreenshotAnnotationDocument::cancelTextEditing()
{
    if (const std::function<void()> cancel = m_cancelTextEditing)
        cancel();
}

std::optional<ScreenshotAnnotation> ScreenshotAnnotationDocument::selectedAnnotation() const
{
    if (m_selectedAnnotationID.isNull())
        return std::nullopt;
    for (const ScreenshotAnnotation& annotation : m_annotations) {
        if (annotation.id == m_selectedAnnotationID)
            return annotation;
    }
    return std::nullopt;
}

qint64 ScreenshotAnnotationDocument::nextNumber() const
{
    // Only stamps now present count: "3", "7" and "x" give 8, and deleting the 7 makes the next
    // one 4. Starting from no value rather than 0 lets a lone "-5" lead to -4.
    std::optional<qint64> highest;
    for (const ScreenshotAnnotation& annotation : m_annotations) {
        if (annotation.tool != ScreenshotAnnotationTool::number)
            continue;
        if (const std::optional<qint64> number = parseStampNumber(annotation.text))
            highest = std::max(highest.value_or(*number), *number);
    }
    if (!highest)
        return 1;
    // The greatest number there is has no successor; the next stamp repeats it.
    return *highest == std::numeric_limits<qint64>::max() ? *highest : *highest + 1;
}

ScreenshotAnnotation ScreenshotAnnotationDocument::makeAnnotation(ScreenshotAnnotationTool tool, QPointF point) const
{
    ScreenshotAnnotation annotation;
    annotation.id = QUuid::createUuid();
    annotation.tool = tool;
    annotation.start = point;
    annotation.end = point;
    // The first point makes a pen click without movement a visible dot that can be hit.
    annotation.points = {point};
    annotation.color = m_color;
    annotation.width = std::max(m_strokeWidth, 1.0);
    // Stroke width 5 gives font size 30; width 2 would give 12 and is raised to 20.
    annotation.fontSize = std::max(6 * m_strokeWidth, 20.0);
    return annotation;
}

void ScreenshotAnnotationDocument::addAnnotation(const ScreenshotAnnotation& annotation)
{
    m_annotations.append(annotation);
    emit annotationsChanged();
    // Selected after it is in the list, so that slots can already find it.
    setSelectedAnnotationID(annotation.id);
    incrementRevision();
}

void ScreenshotAnnotationDocument::replaceAnnotation(const ScreenshotAnnotation& annotation)
{
    const auto found = std::find_if(m_annotations.begin(), m_annotations.end(),
                                    [&](const ScreenshotAnnotation& candidate) { return candidate.id == annotation.id; });
    // An unknown id is ignored: nothing is added and the revision stays.
    if (found == m_annotations.end())
        return;
    if (*found != annotation) {
        *found = annotation;
        emit annotationsChanged();
    }
    incrementRevision();
}

void ScreenshotAnnotationDocument::deleteSelection()
{
    if (m_selectedAnnotationID.isNull())
        return;
    beginChange();
    // Copied because the selection is cleared below. If no annotation has this id, the commit
    // finds nothing changed and stores no undo step.
    const QUuid id = m_selectedAnnotationID;
    if (m_annotations.removeIf([&](const ScreenshotAnnotation& annotation) { return annotation.id == id; }) > 0)
        emit annotationsChanged();
    setSelectedAnnotationID({});
    commitChange();
}

std::optional<ScreenshotAnnotation> ScreenshotAnnotationDocument::annotationAt(QPointF point, double tolerance) const
{
    // Searched from the end, since later annotations are drawn over earlier ones and the topmost
    // should be picked.
    for (auto annotation = m_annotations.crbegin(); annotation != m_annotations.crend(); ++annotation) {
        if (annotation->contains(point, tolerance))
            return *annotation;
    }
    return std::nullopt;
}

void ScreenshotAnnotationDocument::selectAnnotation(const QUuid& id)
{
    setSelectedAnnotationID(id);
    // The move tool takes over the colour and width of what it picks, so the next wheel step
    // starts from that annotation's width instead of the last one used for drawing.
    if (m_activeTool == ScreenshotAnnotationTool::move) {
        if (const std::optional<ScreenshotAnnotation> selected = selectedAnnotation()) {
            setColor(selected->color);
            setStrokeWidth(selected->width);
        }
    }
    incrementRevision();
}

void ScreenshotAnnotationDocument::selectTool(ScreenshotAnnotationTool tool)
{
    // The order matters: text entry ends first, as its handler commits its own change, then any
    // other open change is committed, and only then does the tool switch.
    finishTextEditing();
    commitChange();
    setActiveTool(tool);
    selectAnnotation({});
}

void ScreenshotAnnotationDocument::applyColor(const QColor& color)
{
    setColor(color);
    // In other tools the colour is for the next annotation, even though the one last drawn is
    // still selected.
    if (m_activeTool != ScreenshotAnnotationTool::move)
        return;
    if (std::optional<ScreenshotAnnotation> selected = selectedAnnotation()) {
        beginChange();
        selected->color = m_color;
        replaceAnnotation(*selected);
        commitChange();
    }
}

void ScreenshotAnnotationDocument::applyStrokeWidth(double width)
{
    // NaN would pass through clamp, so it leaves the width as it is.
    if (!std::isnan(width))
        setStrokeWidth(std::clamp(width, minimumStrokeWidth, maximumStrokeWidth));
    if (m_activeTool != ScreenshotAnnotationTool::move)
        return;
    if (std::optional<ScreenshotAnnotation> selected = selectedAnnotation()) {
        beginChange();
        selected->width = m_strokeWidth;
        replaceAnnotation(*selected);
        commitChange();
    }
}

void ScreenshotAnnotationDocument::beginChange()
{
    // A nested call keeps the earliest snapshot, so everything up to the commit becomes one undo
    // step.
    if (m_pendingSnapshot)
        return;
    m_pendingSnapshot = currentState();
    emit historyChanged();
}

void ScreenshotAnnotationDocument::commitChange()
{
    if (!m_pendingSnapshot)
        return;
    Snapshot snapshot = std::move(*m_pendingSnapshot);
    m_pendingSnapshot.reset();
    // A change that altered nothing adds no undo step and leaves the redo steps usable.
    if (snapshot == currentState()) {
        emit historyChanged();
        return;
    }
    m_undoStack.append(std::move(snapshot));
    // Redo steps lead on from a state that this change has replaced.
    m_redoStack.clear();
    // Beyond the limit the oldest steps are dropped.
    if (m_undoStack.size() > undoLimit)
        m_undoStack.remove(0, m_undoStack.size() - undoLimit);
    emit historyChanged();
    incrementRevision();
}

void ScreenshotAnnotationDocument::restore(const Snapshot& snapshot)
{
    setAnnotations(snapshot.annotations);
    if (snapshot.cropRect != m_cropRect) {
        m_cropRect = snapshot.cropRect;
        emit cropRectChanged();
    }
    // The selected annotation may not exist in the restored state. Tool, colour and stroke width
    // are not part of what is restored.
    setSelectedAnnotationID({});
}

void ScreenshotAnnotationDocument::revertChange()
{
    if (!m_pendingSnapshot)
        return;
    const Snapshot snapshot = std::move(*m_pendingSnapshot);
    // Closed before the signals go out, so that slots see no pending change.
    m_pendingSnapshot.reset();
    emit historyChanged();
    restore(snapshot);
    incrementRevision();
}

void ScreenshotAnnotationDocument::undo()
{
    // Undo takes the innermost activity first: open text is cancelled, else a pending change is
    // reverted, and only otherwise is a finished step taken back.
    if (isEditingText()) {
        cancelTextEditing();
        return;
    }
    if (m_pendingSnapshot) {
        revertChange();
        return;
    }
    if (m_undoStack.isEmpty())
        return;
    const Snapshot snapshot = m_undoStack.takeLast();
    // The present state is saved for redo before restore overwrites it.
    m_redoStack.append(currentState());
    emit historyChanged();
    restore(snapshot);
    incrementRevision();
}

void ScreenshotAnnotationDocument::redo()
{
    // Refused while a change or text entry is open, because restoring underneath it would mix two
    // states.
    if (m_pendingSnapshot || isEditingText() || m_redoStack.isEmpty())
        return;
    const Snapshot snapshot = m_redoStack.takeLast();
    m_undoStack.append(currentState());
    emit historyChanged();
    restore(snapshot);
    incrementRevision();
}

QImage ScreenshotAnnotationDocument::render() const
{
    return ScreenshotAnnotationRenderer::render(m_sourceImage, m_cropRect, m_annotations);
}

} // namespace tessarin
