/*
 * Shows one image attachment as a picture, a spinner tile or a file card, and loads its thumbnail
 * in a coroutine. Which of the three is shown is not stored: content() derives it from the current
 * request, the loaded thumbnail and the last failed load. After a change, refresh() brings the
 * children, the accessible name and the reported size in line with it. Loads start only while the
 * bubble is visible, and each wait is followed by a check of the run number and load id, so a late
 * result is dropped.
 */
#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"

#include "Tessarin/Attachments/FileMessageCard.h"
#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"
#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainText.h"
#include "Tessarin/Design/ShownMessageBody.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"

#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace tessarin {

namespace {
constexpr qreal cornerRadius = 6;
constexpr int tileSpinnerDiameter = 16;
constexpr int lineSpacing = 4;
constexpr int lineItemSpacing = 8;

// NaN and infinite sides are refused along with zero and negative ones, because fittedSize()
// divides by the longer side.
bool isUsableSize(QSizeF size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

QPushButton* makeLinkButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Typography::font(Typography::Style::caption));
    // The colour depends on the appearance, so the style sheet is built inside the callback from
    // the appearance it is given.
    followAppearance(button, parent, [button](Appearance appearance) {
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                                  .arg(DesignTokens::linkText().resolve(appearance).name(QColor::HexArgb)));
    });
    return button;
}

// Keeps a view's count of running loads true however the load ends.
class LoadInFlight {
public:
    LoadInFlight(QObject* view, int& count) : m_view(view), m_count(count) { ++m_count; }
    ~LoadInFlight()
    {
        // A load can end after its view is destroyed, and the count is a member of that view, so
        // the reference is touched only while the QPointer still holds.
        if (m_view)
            --m_count;
    }
    // A copy would lower the count twice for a single raise.
    LoadInFlight(const LoadInFlight&) = delete;
    LoadInFlight& operator=(const LoadInFlight&) = delete;

private:
    QPointer<QObject> m_view;
    int& m_count;
};
} // namespace

// The first refresh() makes the children the content needs and records the natural size without a
// signal, since nothing has been reported yet. Loading waits for showEvent().
ImageAttachmentBubble::ImageAttachmentBubble(Inputs inputs, QWidget* parent)
    : BubblePart(parent), m_inputs(std::move(inputs))
{
    setPlainToolTip(this, shownName(m_inputs.name));
    refresh();
}

ImageAttachmentBubble::~ImageAttachmentBubble()
{
    // The coroutine may resume after this object is gone; it then finds its QPointer null and
    // returns without touching a member.
    m_loadStop.request_stop();
}

void ImageAttachmentBubble::setPreviewURL(std::optional<QUrl> previewURL)
{
    if (previewURL == m_inputs.previewURL)
        return;
    // A local file takes precedence in the request, so while there is one a new preview URL leaves
    // the load id as it was and no further load is started.
    m_inputs.previewURL = std::move(previewURL);
    refresh();
    startLoadIfShown();
}

void ImageAttachmentBubble::setMaximumDimension(int maximumDimension)
{
    if (maximumDimension == m_inputs.maximumDimension)
        return;
    m_inputs.maximumDimension = maximumDimension;
    if (m_fileCard) {
        // The card takes its width at construction.
        delete m_fileCard;
        // If the file card is still the content, refresh() makes a new one at the new width. The
        // label and the two link buttons are kept, which is why buildUnavailableView() tests for
        // them separately.
        m_fileCard = nullptr;
    }
    refresh();
    startLoadIfShown();
}

void ImageAttachmentBubble::setStackedPreview(bool stacked)
{
    if (stacked == m_inputs.stackedPreview)
        return;
    // Stacking changes the displayed size only. The request does not depend on it, so no load is
    // needed here.
    m_inputs.stackedPreview = stacked;
    refresh();
}

// Prefers the local file to the preview. The pixel limit is rounded up and a scale below 1 counts
// as 1: a dimension of 240 asks for 360 pixels at scale 1.5 and for 240 at scale 0.5.
std::optional<LocalImageThumbnailLoader::Request> ImageAttachmentBubble::thumbnailRequest(const Inputs& inputs,
                                                                                         qreal displayScale)
{
    if (!inputs.localURL && !inputs.previewURL)
        return std::nullopt;
    const bool usesPreview = !inputs.localURL;
    LocalImageThumbnailLoader::Request request;
    request.url = inputs.localURL ? *inputs.localURL : *inputs.previewURL;
    // Changes with the attachment's record even when the URL stays the same. Blob id "b1", size
    // 2048, no record and only a preview give "b1:2048:0:t".
    request.version = QStringList{inputs.attachment.blobId, QString::number(inputs.attachment.size),
                                  QString::number(inputs.record ? inputs.record->updatedAt : 0),
                                  usesPreview ? QStringLiteral("t") : QStringLiteral("f")}
                          .join(QLatin1Char(':'));
    request.maximumPixelSize = qint64(std::ceil(inputs.maximumDimension * std::max<qreal>(displayScale, 1)));
    return request;
}

QSize ImageAttachmentBubble::fittedSize(QSizeF source, qreal maximumDimension)
{
    const int side = int(std::round(maximumDimension));
    if (!isUsableSize(source))
        return {side, side};
    // Scales up as well as down: at 240, a 4000 x 1000 source becomes 240 x 60 and a 24 x 12 one
    // becomes 240 x 120. The floor of 1 keeps extreme shapes visible, so 10000 x 10 gives 240 x 1
    // instead of a height of 0.
    const qreal scale = maximumDimension / std::max(source.width(), source.height());
    return {int(std::round(std::max<qreal>(source.width() * scale, 1))),
            int(std::round(std::max<qreal>(source.height() * scale, 1)))};
}

qreal ImageAttachmentBubble::displayScale() const
{
    return devicePixelRatioF();
}

std::optional<LocalImageThumbnailLoader::Request> ImageAttachmentBubble::currentRequest() const
{
    return thumbnailRequest(m_inputs, displayScale());
}

// The retry count makes a new id out of an unchanged request, which is what lets a retry past both
// the active-load and the failed-load checks.
ImageAttachmentBubble::LoadID ImageAttachmentBubble::currentLoadID() const
{
    return LoadID{currentRequest(), m_previewRetry};
}

// Names the image by its content and not by its URL, so a size learned from the preview still
// applies once the local file takes its place.
QString ImageAttachmentBubble::identityKey() const
{
    return m_inputs.attachment.blobId + QLatin1Char(':') + m_inputs.attachment.sha256;
}

// Takes the best size known so far: the one remembered from a load, then the one the loader
// already knows, then the one the attachment declares. Stacked previews ignore the image's shape:
// at 240 they are 173 x 240.
QSize ImageAttachmentBubble::displaySize() const
{
    const qreal side = m_inputs.maximumDimension;
    if (m_inputs.stackedPreview)
        return {int(std::round(stackedAspect * side)), int(std::round(side))};
    if (m_imageLayout.identity == identityKey() && m_imageLayout.sourceSize)
        return fittedSize(*m_imageLayout.sourceSize, side);
    if (const auto request = m_inputs.thumbnails ? currentRequest() : std::nullopt) {
        const std::optional<QSizeF> cached = m_inputs.thumbnails->knownSourceSize(*request);
        if (cached && isUsableSize(*cached))
            return fittedSize(*cached, side);
    }
    // A missing width or height becomes 0, which fittedSize() turns into a square.
    return fittedSize(QSizeF(qreal(m_inputs.attachment.w.value_or(0)), qreal(m_inputs.attachment.h.value_or(0))), side);
}

ImageAttachmentBubble::Content ImageAttachmentBubble::content() const
{
    const auto request = currentRequest();
    // The thumbnail counts only if it was made for the current request; one left from another URL,
    // version or pixel size is not shown.
    if (m_loaded && request && m_loaded->request == *request)
        return Content::picture;
    // Without a request there is nothing to wait for, so the card appears without a load. A
    // failure counts only for the exact id that failed.
    if (!request || m_failedLoad == currentLoadID())
        return Content::unavailable;
    return Content::placeholder;
}

ImageAttachmentBubble::UnavailableLine ImageAttachmentBubble::unavailableLine() const
{
    if (content() != Content::unavailable)
        return UnavailableLine::none;
    if (currentRequest() && m_failedLoad == currentLoadID())
        return UnavailableLine::previewFailed;
    // Reached when there is neither a local file nor a preview. The download is offered only if
    // the record says the attachment is ready; otherwise the card stands alone.
    if (!m_inputs.localURL && m_inputs.record && m_inputs.record->state == AttachmentState::ready)
        return UnavailableLine::downloadAgain;
    return UnavailableLine::none;
}

QImage ImageAttachmentBubble::picture() const
{
    return content() == Content::picture ? m_loaded->thumbnail.image : QImage();
}

QSize ImageAttachmentBubble::sizeForWidth(int limit) const
{
    limit = std::max(limit, 1);
    // An existing card implies that the label and both buttons exist too, because
    // buildUnavailableView() makes them together; the cases below rely on that. Until the card is
    // made, the display size is used.
    if (content() == Content::unavailable && m_fileCard) {
        QSize size = m_fileCard->sizeForWidth(std::min(m_inputs.maximumDimension, limit));
        QSize line;
        switch (unavailableLine()) {
        case UnavailableLine::none: break;
        case UnavailableLine::previewFailed: {
            const QSize label = m_previewFailed->sizeHint(), button = m_retryPreview->sizeHint();
            line = {label.width() + lineItemSpacing + button.width(), std::max(label.height(), button.height())};
            break;
        }
        case UnavailableLine::downloadAgain: line = m_downloadAgain->sizeHint(); break;
        }
        // The line goes under the card and may widen the result up to the limit. A 240 x 56 card
        // with a 180 x 16 line measures 240 x 76.
        if (!line.isEmpty())
            size = {std::max(size.width(), std::min(line.width(), limit)), size.height() + lineSpacing + line.height()};
        return size;
    }
    const QSize display = displaySize();
    if (display.width() <= limit)
        return display;
    // Shrinks in proportion: 240 x 180 in a limit of 120 becomes 120 x 90.
    return {limit, std::max(1, int(std::round(qreal(display.height()) * limit / display.width())))};
}

// Measured without a width limit, so refresh() can tell a change of content from a mere change of
// the widget's width.
QSize ImageAttachmentBubble::naturalSize() const
{
    return sizeForWidth(QWIDGETSIZE_MAX);
}

void ImageAttachmentBubble::buildUnavailableView()
{
    if (m_fileCard)
        return;
    AttachmentBubble::Inputs card;
    card.name = m_inputs.name;
    card.size = m_inputs.attachment.size;
    card.record = m_inputs.record;
    card.localURL = m_inputs.localURL;
    card.outgoing = m_inputs.outgoing;
    card.onOpen = m_inputs.onOpen;
    card.onReveal = m_inputs.onReveal;
    card.onRetry = m_inputs.onRetry;
    card.width = m_inputs.maximumDimension;
    m_fileCard = new AttachmentBubble(std::move(card), this);
    if (m_previewFailed)
        return;
    m_previewFailed = new QLabel(tr("图片预览失败"), this);
    m_previewFailed->setFont(Typography::font(Typography::Style::caption));
    followAppearance(m_previewFailed, this, [label = m_previewFailed](Appearance appearance) {
        label->setStyleSheet(
            QStringLiteral("color: %1;").arg(DesignTokens::secondaryLabel().resolve(appearance).name(QColor::HexArgb)));
    });
    m_retryPreview = makeLinkButton(tr("重试预览"), this);
    connect(m_retryPreview, &QPushButton::clicked, this, [this] {
        // The new load id no longer equals the failed one, so refresh() goes from the card back to
        // the spinner and startLoadIfShown() accepts the load.
        ++m_previewRetry;
        refresh();
        startLoadIfShown();
    });
    m_downloadAgain = makeLinkButton(tr("本机图片不可用，重新下载"), this);
    connect(m_downloadAgain, &QPushButton::clicked, this, [this] {
        if (m_inputs.onRetry)
            m_inputs.onRetry();
    });
}

void ImageAttachmentBubble::refresh()
{
    // Safe to call after any change of state: children are made on first need, then only shown or
    // hidden. The card has to be built before the visibility and size steps below use it.
    const Content shown = content();
    if (shown == Content::unavailable)
        buildUnavailableView();
    if (shown == Content::placeholder && !m_spinner)
        m_spinner = new Spinner(tileSpinnerDiameter, this);
    if (m_spinner)
        m_spinner->setVisible(shown == Content::placeholder);
    const UnavailableLine line = unavailableLine();
    if (m_fileCard) {
        m_fileCard->setVisible(shown == Content::unavailable);
        m_previewFailed->setVisible(line == UnavailableLine::previewFailed);
        m_retryPreview->setVisible(line == UnavailableLine::previewFailed);
        m_downloadAgain->setVisible(line == UnavailableLine::downloadAgain);
    }
    switch (shown) {
    case Content::picture:
        setAccessibleName(tr("图片 %1，点击打开").arg(m_inputs.attachment.name.value_or(QString())));
        setCursor(Qt::PointingHandCursor);
        break;
    case Content::placeholder:
        setAccessibleName(tr("正在载入图片预览"));
        unsetCursor();
        break;
    case Content::unavailable:
        setAccessibleName(m_inputs.name);
        unsetCursor();
        break;
    }
    // Has to follow the visibility changes, because the spinner is placed only when it is visible
    // to the bubble.
    placeChildren();
    update();
    const QSize natural = naturalSize();
    // The first measurement is only recorded; a later difference makes the row measure again.
    if (m_reportedSize.isValid() && natural != m_reportedSize) {
        updateGeometry();
        emit displaySizeChanged();
    }
    m_reportedSize = natural;
}

void ImageAttachmentBubble::placeChildren()
{
    if (m_spinner && m_spinner->isVisibleTo(this)) {
        // The spinner is centred in the frame that paintEvent() fills, which can be smaller than
        // the widget.
        const QRect frame(QPoint(0, 0), sizeForWidth(std::max(width(), 1)));
        QRect spinner(QPoint(0, 0), QSize(tileSpinnerDiameter, tileSpinnerDiameter));
        spinner.moveCenter(frame.center());
        m_spinner->setGeometry(spinner);
    }
    if (!m_fileCard || content() != Content::unavailable)
        return;
    const QSize card = m_fileCard->sizeForWidth(std::min(m_inputs.maximumDimension, std::max(width(), 1)));
    m_fileCard->setGeometry(QRect(QPoint(0, 0), card));
    // The same gap and line sizes are added up in sizeForWidth(); a change in one place needs the
    // same change in the other, or the line no longer fits the measured height.
    const int top = card.height() + lineSpacing;
    switch (unavailableLine()) {
    case UnavailableLine::none: break;
    case UnavailableLine::previewFailed: {
        const QSize label = m_previewFailed->sizeHint(), button = m_retryPreview->sizeHint();
        const int height = std::max(label.height(), button.height());
        m_previewFailed->setGeometry(0, top + (height - label.height()) / 2, label.width(), label.height());
        m_retryPreview->setGeometry(label.width() + lineItemSpacing, top + (height - button.height()) / 2,
                                    button.width(), button.height());
        break;
    }
    case UnavailableLine::downloadAgain:
        m_downloadAgain->setGeometry(QRect(QPoint(0, top), m_downloadAgain->sizeHint()));
        break;
    }
}

void ImageAttachmentBubble::startLoadIfShown()
{
    if (!isVisible())
        return;
    const LoadID id = currentLoadID();
    // The id stays set after a load has finished, so repeated calls for the same id do nothing
    // until it changes or the bubble is hidden.
    if (m_activeLoad == id)
        return;
    // Set before runLoad(), which runs at once up to its first wait and later compares itself with
    // this id.
    m_activeLoad = id;
    m_loadStop.request_stop();
    // A stop source cannot be reset once a stop was requested, so each load gets a fresh one.
    m_loadStop = std::stop_source();
    runLoad(id, ++m_run, m_loadStop.get_token());
}

bool ImageAttachmentBubble::isCurrentRun(const LoadID& id, quint64 run) const
{
    // The id alone is not enough: hiding and showing again starts a second load with the same id,
    // and only the run number tells the two apart.
    return run == m_run && m_activeLoad == id;
}

void ImageAttachmentBubble::rememberSourceSize(QSizeF size)
{
    if (!isUsableSize(size))
        return;
    const LocalImageThumbnailLayout layout{identityKey(), size};
    if (layout != m_imageLayout)
        m_imageLayout = layout;
}

// The arguments are taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> ImageAttachmentBubble::runLoad(LoadID id, quint64 run, std::stop_token stop)
{
    // The bubble can be destroyed during a wait, so after each co_await members are reached only
    // through this pointer, once it has been checked.
    QPointer<ImageAttachmentBubble> self(this);
    LoadInFlight inFlight(this, m_loadsInFlight);
    // A failed load is not repeated until the load id changes ("重试预览" changes it).
    if (m_failedLoad == id)
        co_return;
    if (!id.request) {
        m_loaded.reset();
        refresh();
        co_return;
    }
    const LocalImageThumbnailLoader::Request request = *id.request;
    // Drops a picture made for another request before loading, so the placeholder is shown
    // meanwhile.
    if (m_loaded && !(m_loaded->request == request)) {
        m_loaded.reset();
        refresh();
    }
    if (!m_inputs.thumbnails)
        co_return;
    LocalImageThumbnailLoader& loader = *m_inputs.thumbnails;
    std::optional<QSizeF> sourceSize;
    try {
        // The size is asked for before the thumbnail, so the placeholder can take the picture's
        // shape while the decode is still running.
        const QSizeF read = co_await loader.sourceSize(request, stop);
        sourceSize = read;
    } catch (...) {
        // The thumbnail's decode reports what is wrong with the file.
    }
    if (!self || !self->isCurrentRun(id, run))
        co_return;
    if (sourceSize) {
        self->rememberSourceSize(*sourceSize);
        self->refresh();
    }
    std::optional<LocalImageThumbnail> thumbnail;
    try {
        const LocalImageThumbnail loaded = co_await loader.thumbnail(request, stop);
        thumbnail = loaded;
    } catch (...) {
    }
    // A late result of a load that is no longer wanted is neither shown nor recorded as failed.
    if (!self || !self->isCurrentRun(id, run))
        co_return;
    if (!thumbnail) {
        // From here on content() reports this id as unavailable until the request or the retry
        // count changes.
        self->m_failedLoad = id;
    } else {
        self->rememberSourceSize(QSizeF(thumbnail->sourceSize));
        // Stored together with its request, so content() can tell later whether it still fits the
        // inputs.
        self->m_loaded = LoadedThumbnail{request, *thumbnail};
    }
    self->refresh();
}

void ImageAttachmentBubble::showEvent(QShowEvent* event)
{
    BubblePart::showEvent(event);
    startLoadIfShown();
}

void ImageAttachmentBubble::hideEvent(QHideEvent* event)
{
    BubblePart::hideEvent(event);
    // Makes a running load stale and forgets the active id, so the next show starts afresh. The
    // picture is released, but the remembered source size stays, so the placeholder keeps the
    // picture's size. A failed id stays as well.
    ++m_run;
    m_loadStop.request_stop();
    m_activeLoad.reset();
    m_loaded.reset();
    refresh();
}

void ImageAttachmentBubble::resizeEvent(QResizeEvent*)
{
    placeChildren();
}

void ImageAttachmentBubble::paintEvent(QPaintEvent*)
{
    const Content shown = content();
    if (shown == Content::unavailable)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF(0, 0), QSizeF(sizeForWidth(std::max(width(), 1))));
    QPainterPath path;
    path.addRoundedRect(frame, cornerRadius, cornerRadius);
    if (shown == Content::placeholder) {
        painter.fillPath(path, (m_inputs.outgoing ? DesignTokens::outgoingBubble() : DesignTokens::incomingBubble()).in(this));
        return;
    }
    paintPicture(painter, frame, m_loaded->thumbnail.image);
}

void ImageAttachmentBubble::paintPicture(QPainter& painter, const QRectF& frame, const QImage& image)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(frame, cornerRadius, cornerRadius);
    // Intersecting keeps a clip the caller has already set on the painter.
    painter.setClipPath(path, Qt::IntersectClip);
    // Scaled to fill the frame, centred and cropped.
    const qreal scale = std::max(frame.width() / image.width(), frame.height() / image.height());
    // The part of the image that fills the frame. A 400 x 200 image in a 100 x 100 frame has scale
    // 0.5, so the source is 200 x 200, centred at (200, 100): x from 100 to 300 over the full
    // height. The image must not be null, since its sides are divisors.
    QRectF source(0, 0, frame.width() / scale, frame.height() / scale);
    source.moveCenter(QPointF(image.width() / 2.0, image.height() / 2.0));
    painter.drawImage(frame, image, source);
    painter.restore();
}

std::unique_ptr<QMimeData> ImageAttachmentBubble::dragData() const
{
    // Only the full local file can be dragged out; a preview is not offered in its place.
    if (!m_inputs.localURL)
        return nullptr;
    return AttachmentDragOut::itemProvider(*m_inputs.localURL, m_inputs.name);
}

void ImageAttachmentBubble::mousePressEvent(QMouseEvent* event)
{
    m_drag.press(event);
}

void ImageAttachmentBubble::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(this, event, [this] { return dragData(); });
}

void ImageAttachmentBubble::mouseReleaseEvent(QMouseEvent* event)
{
    // A true result ends the handling here, before the release can count as a click.
    if (m_drag.release())
        return;
    if (event->button() != Qt::LeftButton || content() != Content::picture)
        return;
    if (QRectF(QPointF(0, 0), QSizeF(displaySize())).contains(event->position()) && m_inputs.onOpen)
        m_inputs.onOpen();
}

void ImageAttachmentBubble::paintTileCard(QPainter& painter, const QRect& rect, const QWidget* widget)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the centre of the 1-wide outline on pixel centres: an edge at 0
    // moves to 0.5 and the pen covers exactly 0 to 1.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, DesignTokens::incomingBubble().in(widget));
    painter.setPen(QPen(DesignTokens::separator().in(widget), 1));
    painter.drawPath(path);
    painter.restore();
}

void ImageAttachmentBubble::paintTileName(QPainter& painter, const QRect& rect, const QString& name, const QWidget* widget)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(DesignTokens::secondaryLabel().in(widget));
    painter.setFont(Typography::font(Typography::Style::caption));
    // The 16 is the 8 on each side that the text rectangle is inset by. Eliding in the middle
    // keeps the end of the name, where a file's extension stands.
    const QString label =
        painter.fontMetrics().elidedText(shownName(name), Qt::ElideMiddle, rect.width() - 16);
    painter.drawText(rect.adjusted(8, 8, -8, -8), Qt::AlignCenter, tr("[图片]\n%1").arg(label));
    painter.restore();
}

} // namespace tessarin
