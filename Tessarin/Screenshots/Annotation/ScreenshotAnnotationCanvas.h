#pragma once

#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotation.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tessarin {

class ScreenshotAnnotationDocument;
class ScreenshotInlineTextView;

// The surface on which the user draws on a picture: shows the document's rendered crop stretched
// over its bounds, outlines the selected annotation and turns mouse, key and wheel input into
// document operations. In the selection tool it lets every mouse event through to the host
// below. The host places and sizes it; the document outlives it.
class ScreenshotAnnotationCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ScreenshotAnnotationCanvas(ScreenshotAnnotationDocument* document, QWidget* parent = nullptr);
    // Closes an open text box, abandoning its text.
    ~ScreenshotAnnotationCanvas() override;

    ScreenshotAnnotationDocument* document() const;

    // Canvas points to picture pixels and back; the crop is stretched to the canvas, so the two
    // directions may scale differently.
    QPointF imagePoint(QPointF viewPoint) const;
    QRectF viewRect(const QRectF& imageRect) const;

    // Inline text: opens a box on an existing text annotation, or a new one at a picture point.
    ScreenshotInlineTextView* textEditor() const;
    void beginTextEditing(const std::optional<ScreenshotAnnotation>& annotation, QPointF imagePoint = {});
    // Stores the typed text, or reverts when it is blank. Nothing when no box is open.
    void commitTextEditing();
    void cancelTextEditing();
    // The size in picture pixels of the box that holds a text at a font size in picture pixels.
    static QSizeF textSize(const QString& text, double fontSize);

    // Ends a drag in progress as a mouse release would.
    void finishInteraction();

    // What the last paint stretched over the canvas: the crop with its annotations, at the
    // canvas's own pixels or at the crop's when it has fewer.
    const QImage& shownImage() const { return m_cachedImage; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QRect crop() const;
    double scaleX() const;
    double scaleY() const;
    void press(QMouseEvent* event, int clickCount);
    void toolChanged();
    void applyToolState();
    void removeTextEditor();
    void resizeTextEditor();
    QSize shownPixels() const;
    void refreshShownImage();

    QPointer<ScreenshotAnnotationDocument> m_document;
    ScreenshotAnnotationTool m_observedTool;
    QImage m_cachedImage;
    qint64 m_cachedRevision = -1;
    // The crop scaled to the shown pixels, without annotations, and what it was made from.
    QImage m_scaledCrop;
    QRect m_scaledCropArea;
    qint64 m_scaledCropSource = 0;
    // The annotation the current drag creates; null outside such a drag.
    QUuid m_drawingID;
    // The annotation as it was when the current move began.
    std::optional<ScreenshotAnnotation> m_movingOriginal;
    QPointF m_dragOrigin;
    QPointer<ScreenshotInlineTextView> m_textEditor;
    std::optional<ScreenshotAnnotation> m_textAnnotation;
};

} // namespace tessarin
