/*
 * Lays out the editor toolbar, the scrolling picture and a status line in one column, and keeps
 * the canvas sized to the window. A change of the document's crop and a resize of the scroll area
 * both lead to layoutCanvas(), which derives the canvas size from the current crop and width
 * through canvasSize() and visibleCrop(). Toolbar actions are passed on to the callback without
 * being handled here.
 */
#include "Tessarin/Screenshots/Review/ScreenshotLongImageReview.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationCanvas.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotEditorToolbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessarin {

// Rounds outward, so partly covered pixels count: a crop from (10.4, 5.2) to (20.6, 9.9) becomes
// 11 × 5 pixels at (10, 5). A crop wholly outside the picture gives an empty rectangle.
QRect ScreenshotLongImageReview::visibleCrop(const QRectF& cropRect, const QSize& imageSize)
{
    const QRectF bounds(QPointF(0, 0), QSizeF(imageSize));
    const QRectF inside = cropRect.normalized().intersected(bounds);
    const QRectF whole(QPointF(std::floor(inside.left()), std::floor(inside.top())),
                       QPointF(std::ceil(inside.right()), std::ceil(inside.bottom())));
    return whole.intersected(bounds).toRect();
}

// With 832 points available and a crop of 1600 × 8000 the canvas is 800 × 4000. The divisor is at
// least 1, so an empty crop gives height 0 instead of a division by zero.
QSizeF ScreenshotLongImageReview::canvasSize(double availableWidth, const QRectF& cropRect, const QSize& imageSize)
{
    const QRect crop = visibleCrop(cropRect, imageSize);
    const double width = std::max(availableWidth - 2 * canvasPadding, double(minimumCanvasWidth));
    return {width, width * crop.height() / std::max(crop.width(), 1)};
}

ScreenshotLongImageReview::ScreenshotLongImageReview(ScreenshotAnnotationDocument& document,
                                                     std::function<void(ScreenshotEditorAction)> onAction,
                                                     EmojiListStore& emojiLists, QWidget* parent)
    : QWidget(parent), m_document(document), m_onAction(std::move(onAction))
{
    setWindowTitle(tr("编辑长截图"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolbar = new ScreenshotEditorToolbar(document, false, emojiLists);
    m_toolbar->setFixedHeight(ScreenshotEditorToolbar::hostHeight);
    auto* toolbarRow = new QHBoxLayout;
    toolbarRow->setContentsMargins(toolbarPadding, 0, toolbarPadding, 0);
    toolbarRow->addWidget(m_toolbar);
    column->addLayout(toolbarRow);
    connect(m_toolbar, &ScreenshotEditorToolbar::actionTriggered, this, [this](ScreenshotEditorAction action) {
        if (m_onAction)
            m_onAction(action);
    });

    column->addWidget(separatorLine());

    m_scrollArea = new QScrollArea;
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The holder keeps the size layoutCanvas() gives it; a resizable widget would be fitted to the
    // viewport instead.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_canvasHolder = new QWidget;
    m_canvasHolder->setAutoFillBackground(false);
    m_canvas = new ScreenshotAnnotationCanvas(&document, m_canvasHolder);
    m_scrollArea->setWidget(m_canvasHolder);
    m_scrollArea->installEventFilter(this);
    column->addWidget(m_scrollArea, 1);
    m_status = plainLabel(QString(), Typography::systemFont(13), DesignTokens::danger());
    m_status->setObjectName(QStringLiteral("reviewStatus"));
    m_status->setWordWrap(true);
    m_status->setContentsMargins(20, 6, 20, 8);
    m_status->hide();
    column->addWidget(m_status);

    connect(&document, &ScreenshotAnnotationDocument::cropRectChanged, this, &ScreenshotLongImageReview::layoutCanvas);
    // The first layout does not wait for a resize or a crop change; it needs the scroll area,
    // holder and canvas made above.
    layoutCanvas();
}

void ScreenshotLongImageReview::setStatus(const QString& status)
{
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
}

std::optional<QString> ScreenshotLongImageReview::status() const
{
    // isHidden() reports only the explicit hide, so a set status is also returned while the window
    // itself is not on screen.
    return m_status->isHidden() ? std::nullopt : std::optional(m_status->text());
}

void ScreenshotLongImageReview::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), DesignTokens::contentBackground().in(this));
}

bool ScreenshotLongImageReview::eventFilter(QObject* watched, QEvent* event)
{
    // The area already has its new width when the event arrives; the event is passed on so that
    // the area still handles it.
    if (watched == m_scrollArea && event->type() == QEvent::Resize)
        layoutCanvas();
    return QWidget::eventFilter(watched, event);
}

void ScreenshotLongImageReview::layoutCanvas()
{
    // The whole width of the area counts, as with scroll bars that lie over the content; the
    // padding leaves room for a scroll bar that takes space.
    const QSizeF size = canvasSize(m_scrollArea->width(), m_document.cropRect(), m_document.sourceImage().size());
    const QSize points(qRound(size.width()), qRound(size.height()));
    m_canvas->setGeometry(canvasPadding, canvasPadding, points.width(), points.height());
    m_canvasHolder->resize(points.width() + 2 * canvasPadding, points.height() + 2 * canvasPadding);
}

} // namespace tessarin
