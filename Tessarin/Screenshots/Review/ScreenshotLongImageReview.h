#pragma once

#include "Tessarin/Screenshots/Toolbar/ScreenshotEditorAction.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace tessarin {

class EmojiListStore;
class ScreenshotAnnotationCanvas;
class ScreenshotAnnotationDocument;
class ScreenshotEditorToolbar;

// The content of the window in which a long screenshot is annotated and finished: the editor
// toolbar (without the scrolling capture) above the picture, which fills the window's width
// and scrolls vertically. Every action goes to `onAction`; the editor carries it out on this
// review's document. Keeps no state of its own. Main thread.
class ScreenshotLongImageReview : public QWidget {
    Q_OBJECT
public:
    static constexpr int toolbarPadding = 10;
    static constexpr int canvasPadding = 16;
    static constexpr int minimumCanvasWidth = 100;

    // `document` (its crop covering the whole picture) and `emojiLists` must outlive the review.
    ScreenshotLongImageReview(ScreenshotAnnotationDocument& document,
                              std::function<void(ScreenshotEditorAction)> onAction, EmojiListStore& emojiLists,
                              QWidget* parent = nullptr);

    // The canvas size in points for an available width: the crop's proportions at the width
    // less the padding on both sides.
    static QSizeF canvasSize(double availableWidth, const QRectF& cropRect, const QSize& imageSize);
    // The crop standardized, rounded out to whole pixels and kept inside the picture.
    static QRect visibleCrop(const QRectF& cropRect, const QSize& imageSize);

    ScreenshotAnnotationDocument& document() const { return m_document; }
    ScreenshotEditorToolbar* toolbar() const { return m_toolbar; }
    ScreenshotAnnotationCanvas* canvas() const { return m_canvas; }
    QScrollArea* scrollArea() const { return m_scrollArea; }

    // A failure of an action taken here (a place that cannot be written, a clipboard that
    // refused), as a line at the bottom of the window; it stays until the next one.
    void setStatus(const QString& status);
    std::optional<QString> status() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutCanvas();

    ScreenshotAnnotationDocument& m_document;
    std::function<void(ScreenshotEditorAction)> m_onAction;
    ScreenshotEditorToolbar* m_toolbar = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_canvasHolder = nullptr;
    ScreenshotAnnotationCanvas* m_canvas = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace tessarin
