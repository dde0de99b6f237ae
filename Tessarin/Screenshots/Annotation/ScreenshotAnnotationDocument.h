#pragma once

#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotation.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tessarin {

// The model of one picture being annotated: the source picture, the crop rectangle, the
// annotations over it, the tool with its colour, stroke width and emoji, the selection and an
// undo history. Shared by the screenshot editor, the long-screenshot review and the media
// viewer's image editor; render() yields the finished picture. Everything is in source pixels
// (origin top-left, y downwards). Main thread.
//
// One undo step: beginChange() before the first modification (mouse down), any number of
// addAnnotation(), replaceAnnotation() and setCropRect() calls, then commitChange() (mouse up)
// or revertChange() (the gesture was cancelled). Changes made outside such a bracket are not
// undoable. revision() moves whenever the rendered picture may have changed.
class ScreenshotAnnotationDocument : public QObject {
    Q_OBJECT
    Q_PROPERTY(QRectF cropRect READ cropRect WRITE setCropRect NOTIFY cropRectChanged)
    Q_PROPERTY(ScreenshotAnnotationTool activeTool READ activeTool WRITE setActiveTool NOTIFY activeToolChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(QString selectedEmoji READ selectedEmoji WRITE setSelectedEmoji NOTIFY selectedEmojiChanged)
    Q_PROPERTY(qint64 revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QUuid selectedAnnotationID READ selectedAnnotationID NOTIFY selectedAnnotationIDChanged)

public:
    // The restorable state: selection, tool, colour and width are not part of it.
    struct Snapshot {
        QList<ScreenshotAnnotation> annotations;
        QRectF cropRect;
        bool operator==(const Snapshot&) const = default;
    };

    static constexpr qsizetype undoLimit = 100;
    static constexpr double minimumStrokeWidth = 1;
    static constexpr double maximumStrokeWidth = 32;
    static constexpr double initialStrokeWidth = 4;

    ScreenshotAnnotationDocument(QImage sourceImage, QRectF cropRect, QObject* parent = nullptr);
    ~ScreenshotAnnotationDocument() override;

    const QImage& sourceImage() const { return m_sourceImage; }

    QRectF cropRect() const { return m_cropRect; }
    // Every assignment moves the revision, also an equal one.
    void setCropRect(QRectF cropRect);
    ScreenshotAnnotationTool activeTool() const { return m_activeTool; }
    void setActiveTool(ScreenshotAnnotationTool tool);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double strokeWidth() const { return m_strokeWidth; }
    // Stored as given; applyStrokeWidth() is the clamping, restyling form.
    void setStrokeWidth(double width);
    QString selectedEmoji() const { return m_selectedEmoji; }
    void setSelectedEmoji(const QString& emoji);
    qint64 revision() const { return m_revision; }
    // In drawing order, the last on top.
    const QList<ScreenshotAnnotation>& annotations() const { return m_annotations; }
    // Replaces the list without touching the history or the revision.
    void setAnnotations(const QList<ScreenshotAnnotation>& annotations);
    // Null when nothing is selected.
    QUuid selectedAnnotationID() const { return m_selectedAnnotationID; }
    // Newest last.
    const QList<Snapshot>& undoStack() const { return m_undoStack; }
    const QList<Snapshot>& redoStack() const { return m_redoStack; }
    const std::optional<Snapshot>& pendingSnapshot() const { return m_pendingSnapshot; }

    // Installed by an open inline text box, removed when it closes: finish commits the typed
    // text, cancel abandons it.
    void installTextEditing(std::function<void()> finish, std::function<void()> cancel);
    void removeTextEditing();
    bool isEditingText() const { return bool(m_cancelTextEditing); }
    // Commits an open text box; everyone about to render, save, copy or switch tool calls it.
    // Nothing when no box is open.
    void finishTextEditing();
    void cancelTextEditing();

    std::optional<ScreenshotAnnotation> selectedAnnotation() const;
    // Number stamps continue from the highest number present.
    qint64 nextNumber() const;
    // A new annotation of the tool at the point in the document's colour and width, not added.
    ScreenshotAnnotation makeAnnotation(ScreenshotAnnotationTool tool, QPointF point) const;
    // Appends and selects it; records nothing in the history by itself.
    void addAnnotation(const ScreenshotAnnotation& annotation);
    // Nothing when no annotation has its id.
    void replaceAnnotation(const ScreenshotAnnotation& annotation);
    void deleteSelection();
    // The topmost annotation the point hits.
    std::optional<ScreenshotAnnotation> annotationAt(QPointF point, double tolerance) const;
    // In the move tool, selecting an annotation loads its colour and width into the document.
    void selectAnnotation(const QUuid& id);
    // Commits open text and any pending change, then deselects.
    void selectTool(ScreenshotAnnotationTool tool);
    // Always the colour and width of new annotations; in the move tool also restyles the
    // selected annotation, as one undo step.
    void applyColor(const QColor& color);
    void applyStrokeWidth(double width);

    // Nested changes merge into the outer one.
    void beginChange();
    void commitChange();
    void revertChange();
    // Abandons open text first, then a pending change, and only then steps back in the history.
    void undo();
    // Nothing while a change is pending or text is open.
    void redo();

    // The crop with every annotation drawn over it, one pixel per source pixel; a null image
    // when the crop holds no whole pixel.
    QImage render() const;

signals:
    void cropRectChanged();
    void activeToolChanged();
    void colorChanged();
    void strokeWidthChanged();
    void selectedEmojiChanged();
    void revisionChanged();
    void annotationsChanged();
    void selectedAnnotationIDChanged();
    // Any change of the undo stack, the redo stack or the pending snapshot.
    void historyChanged();

private:
    Snapshot currentState() const { return {m_annotations, m_cropRect}; }
    void restore(const Snapshot& snapshot);
    void setSelectedAnnotationID(const QUuid& id);
    void incrementRevision();

    QImage m_sourceImage;
    QRectF m_cropRect;
    ScreenshotAnnotationTool m_activeTool = ScreenshotAnnotationTool::selection;
    QColor m_color;
    double m_strokeWidth = initialStrokeWidth;
    QString m_selectedEmoji;
    qint64 m_revision = 0;
    QList<ScreenshotAnnotation> m_annotations;
    QUuid m_selectedAnnotationID;
    QList<Snapshot> m_undoStack;
    QList<Snapshot> m_redoStack;
    std::optional<Snapshot> m_pendingSnapshot;
    std::function<void()> m_finishTextEditing;
    std::function<void()> m_cancelTextEditing;
};

} // namespace tessarin
