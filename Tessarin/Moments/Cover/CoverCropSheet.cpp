/*
 * Lets the user frame a cover picture by zooming and moving it, then renders the chosen part to
 * bytes in the background. Pointer gestures and the accessibility sliders both end in setZoom() or
 * setOffset(), which clamp the shared zoom and offset and call refresh() to bring every control
 * and the painted area up to date. The area works out the frame size from its own size and hands
 * it to the sheet, which needs it for clamping and cropping. Loading and rendering are coroutines
 * that check whether the sheet still exists after each wait.
 */
#include "Tessarin/Moments/Cover/CoverCropSheet.h"

#include "Tessarin/Design/CropStageControls.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ProfileCropInteraction.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/Cover/CoverCropGeometry.h"
#include "Tessarin/Moments/Cover/CoverImageIO.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace tessarin {
namespace {

using CropStageControls::sliderScale;
constexpr int areaPadding = 8;

QPalette whiteText(QPalette palette)
{
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    return palette;
}

} // namespace

// The crop area: black, the picture at its display size moved by the offset, the dimmed
// surround, the frame with its two guide lines, and the interaction layer over all of it.
class CoverCropSheet::Area : public QWidget {
public:
    explicit Area(CoverCropSheet* sheet) : QWidget(sheet), m_sheet(sheet)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Not managed by a layout of the area; refresh() centres it.
        m_loading = new QWidget(this);
        auto* column = new QVBoxLayout(m_loading);
        column->setSpacing(10);
        column->addWidget(new Spinner(20, m_loading), 0, Qt::AlignHCenter);
        auto* text = new QLabel(CoverCropSheet::tr("正在读取图片…"), m_loading);
        text->setPalette(whiteText(text->palette()));
        text->setFont(Typography::font(Typography::Style::callout));
        column->addWidget(text, 0, Qt::AlignHCenter);
        m_loading->setAccessibleName(text->text());
    }

    // Taken from the current size, so in resizeEvent() it can already differ from the sheet's
    // m_cropSize.
    QSizeF frame() const { return CoverCropGeometry::frameSize(QSizeF(size())); }

    // Called at the end of the sheet's refresh(), so it must not call that one back.
    void refresh()
    {
        m_loading->setVisible(m_sheet->loading());
        m_loading->adjustSize();
        m_loading->move((width() - m_loading->width()) / 2, (height() - m_loading->height()) / 2);
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_sheet->m_interaction->setGeometry(rect());
        const QSizeF frame = this->frame();
        // The frame can stay the same while the area changes: at a height of 640, widening from
        // 500 to 800 keeps it 360 wide, and the offset needs no rescaling. The refresh below is
        // still needed to centre the loading notice again.
        if (frame != m_sheet->m_cropSize)
            m_sheet->cropSizeChanged(frame);
        refresh();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!m_sheet->m_image)
            return;
        const QSizeF frameSize = frame();
        if (frameSize.isEmpty())
            return;
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QSizeF picture = m_sheet->pictureSize();
        const double scale = CoverCropGeometry::displayScale(picture, frameSize, m_sheet->m_zoom);
        const QPointF offset = m_sheet->clamped(m_sheet->m_offset);
        const QPointF centre = QRectF(rect()).center();
        const QSizeF shown = picture * scale;
        // The offset moves the picture's centre away from the area's centre. For 640 × 640 shown
        // in an area of 800 × 640 with offset (100, 0), the left edge is at 400 + 100 − 320 = 180.
        painter.drawImage(QRectF(centre + offset - QPointF(shown.width() / 2, shown.height() / 2), shown), *m_sheet->m_image);

        const QRectF frameRect(centre - QPointF(frameSize.width() / 2, frameSize.height() / 2), frameSize);
        QPainterPath mask;
        // With odd-even filling the frame, lying inside both rectangles, is left out, so only the
        // surround is dimmed.
        mask.setFillRule(Qt::OddEvenFill);
        mask.addRect(QRectF(rect()));
        mask.addRect(frameRect);
        painter.fillPath(mask, QColor(0, 0, 0, int(0.6 * 255)));

        painter.setClipRect(frameRect);
        painter.setPen(QPen(QColor(255, 255, 255, 128), 1));
        // The band 0.9 frame widths high in the middle: what a wide window shows of the cover.
        const double band = 0.9 * frameSize.width();
        // In a 360 × 640 frame the band is 324 high and runs from 158 to 482 below the frame's
        // top.
        const double top = frameRect.top() + (frameSize.height() - band) / 2;
        // The half-point shift keeps a line one point wide inside the band, and sharp when the
        // edge falls on a whole point.
        painter.drawLine(QPointF(frameRect.left(), top + 0.5), QPointF(frameRect.right(), top + 0.5));
        painter.drawLine(QPointF(frameRect.left(), top + band - 0.5), QPointF(frameRect.right(), top + band - 0.5));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(frameRect.adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    CoverCropSheet* m_sheet;
    QWidget* m_loading;
};

CoverCropSheet::CoverCropSheet(QUrl sourceURL, std::function<void()> onCancel, std::function<void(QByteArray)> onConfirm,
                               QWidget* parent)
    : QDialog(parent), m_onCancel(std::move(onCancel)), m_onConfirm(std::move(onConfirm)),
      m_renderCancelled(std::make_shared<std::atomic_bool>(false)), m_area(new Area(this)),
      m_interaction(new ProfileCropInteraction(m_area)), m_failure(new QLabel(tr("封面处理失败"), this)),
      m_savingIndicator(new Spinner(16, this)), m_cancel(new QPushButton(tr("取消"), this)),
      m_reset(new QPushButton(tr("还原"), this)), m_confirm(new QPushButton(tr("完成"), this))
{
    setWindowTitle(tr("设置朋友圈封面"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(idealWidth, idealHeight);
    setAutoFillBackground(true);
    QPalette black = DesignTokens::palette(Appearance::dark);
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    m_interaction->onPan = [this](QSizeF delta) { pan(delta); };
    // The gesture reports a factor relative to the present zoom, not a zoom of its own.
    m_interaction->onZoom = [this](double factor) { setZoom(m_zoom * factor); };
    m_interaction->setAccessibleName(QString());

    // The area speaks to assistive technologies as three sliders; they are never painted.
    m_sliders = CropStageControls::makeSliders(m_area, {tr("封面缩放"), tr("封面左右位置"), tr("封面上下位置")});
    // Raised after the sliders are made, so the interaction layer stays on top of the area and
    // receives the pointer.
    m_interaction->raise();
    // Slider positions are whole numbers, so a value is divided by sliderScale to get the zoom or
    // the points. Each position slider passes the other axis on unchanged.
    connect(m_sliders[0], &QSlider::valueChanged, this, [this](int value) { setZoom(value / sliderScale); });
    connect(m_sliders[1], &QSlider::valueChanged, this,
            [this](int value) { setOffset(QPointF(value / sliderScale, m_offset.y())); });
    connect(m_sliders[2], &QSlider::valueChanged, this,
            [this](int value) { setOffset(QPointF(m_offset.x(), value / sliderScale)); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QLabel(tr("设置朋友圈封面"), this);
    title->setFont(Typography::font(Typography::Style::headline));
    title->setPalette(whiteText(title->palette()));
    title->setAlignment(Qt::AlignCenter);
    title->setMinimumHeight(44);
    title->setContentsMargins(60, 8, 60, 8);
    column->addWidget(title);
    column->addSpacing(areaPadding);
    column->addWidget(m_area, 1);
    column->addSpacing(areaPadding);

    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(24, 16, 24, 16);
    controls->setSpacing(12);
    m_failure->setFont(Typography::font(Typography::Style::callout));
    m_failure->setPalette(whiteText(m_failure->palette()));
    controls->addWidget(m_failure);
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    const QString plain = QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"
                                         "QPushButton:disabled { color: rgba(255, 255, 255, 89); }");
    for (QPushButton* button : {m_cancel, m_reset, m_confirm}) {
        button->setAutoDefault(false); // Return does not confirm a framing by accident
        button->setMinimumSize(44, 44);
        button->setCursor(Qt::PointingHandCursor);
    }
    m_cancel->setStyleSheet(plain);
    m_reset->setStyleSheet(plain);
    connect(m_cancel, &QPushButton::clicked, this, &CoverCropSheet::cancel);
    connect(m_reset, &QPushButton::clicked, this, &CoverCropSheet::reset);
    row->addWidget(m_cancel);
    row->addWidget(m_reset);
    row->addStretch(1);
    row->addSpacing(16);
    row->addWidget(m_savingIndicator);
    m_savingIndicator->setAccessibleName(QString());
    CropStageControls::styleConfirmButton(m_confirm);
    connect(m_confirm, &QPushButton::clicked, this, &CoverCropSheet::confirm);
    row->addWidget(m_confirm);
    controls->addLayout(row);
    column->addLayout(controls);

    refresh();
    // Comes last: the coroutine starts running at once, and its refresh() touches all the controls
    // created above.
    runLoad(std::move(sourceURL));
}

CoverCropSheet::~CoverCropSheet()
{
    // Tells a render still in progress to stop. The worker shares ownership of the flag, so it can
    // read it after the sheet is gone.
    m_renderCancelled->store(true);
}

QWidget* CoverCropSheet::cropArea() const
{
    return m_area;
}

QSizeF CoverCropSheet::pictureSize() const
{
    return m_image ? QSizeF(m_image->size()) : QSizeF();
}

// Without a picture the limits are zero, so dragging while it loads leaves the offset at zero.
QPointF CoverCropSheet::clamped(QPointF offset) const
{
    return CoverCropGeometry::clampOffset(offset, pictureSize(), m_cropSize, m_zoom);
}

QCoro::Task<void> CoverCropSheet::runLoad(QUrl url)
{
    // The sheet can be destroyed during the wait; no member may be touched until this pointer has
    // been checked.
    QPointer<CoverCropSheet> self(this);
    QCoro::Task<QImage> loading = CoverImageIO::loadImage(std::move(url));
    const QImage image = co_await std::move(loading);
    if (!self)
        co_return;
    // A null image means the load failed. m_image then stays empty, which keeps reset and confirm
    // disabled and leaves only cancelling.
    if (image.isNull())
        setFailed();
    else
        m_image = image;
    m_offset = clamped(m_offset);
    refresh();
}

// Scales the offset along with the picture, so the same picture point stays under the frame's
// centre: when the frame shrinks from 360 × 640 to 180 × 320, an offset of 100 becomes 50.
void CoverCropSheet::cropSizeChanged(QSizeF frame)
{
    const double old = CoverCropGeometry::displayScale(pictureSize(), m_cropSize, m_zoom);
    // The old scale is 0 before there is a picture or a frame, and dividing by it must be avoided.
    if (old > 0)
        m_offset *= CoverCropGeometry::displayScale(pictureSize(), frame, m_zoom) / old;
    // Replaced only after the old scale was computed from it, and before clamped(), which reads
    // it.
    m_cropSize = frame;
    m_offset = clamped(m_offset);
    refresh();
}

void CoverCropSheet::setZoom(double zoom)
{
    const double next = CoverCropGeometry::clampZoom(zoom);
    // Zooming keeps the picture point under the frame's centre in place.
    m_offset *= next / m_zoom;
    // Stored after the ratio above has used the old zoom and before clamped() reads the new one.
    // Going from 1 to 2 turns an offset of 50 into 100; zooming back out can pull the offset in,
    // as the limits shrink.
    m_zoom = next;
    m_offset = clamped(m_offset);
    refresh();
}

void CoverCropSheet::pan(QSizeF delta)
{
    setOffset(m_offset + QPointF(delta.width(), delta.height()));
}

void CoverCropSheet::setOffset(QPointF offset)
{
    // The clamped value is what gets stored, so a drag past the edge does not build up and the
    // picture follows at once when the pointer turns back.
    m_offset = clamped(offset);
    refresh();
}

void CoverCropSheet::reset()
{
    m_zoom = 1;
    m_offset = QPointF();
    // A failed render is forgotten, since the user can try again; a failed load keeps its message
    // because there is still no picture.
    m_failed = m_failed && !m_image;
    refresh();
}

void CoverCropSheet::confirm()
{
    // Checked here as well as in refresh(), so a second call during a render starts nothing.
    if (!m_image || m_saving || !(m_cropSize.width() > 0) || !(m_cropSize.height() > 0))
        return;
    const QRectF crop = CoverCropGeometry::cropRect(pictureSize(), m_cropSize, m_zoom, m_offset);
    m_saving = true;
    m_failed = false;
    // Each render gets its own flag, and the destructor sets the latest one.
    m_renderCancelled = std::make_shared<std::atomic_bool>(false);
    // Locks the controls before the work starts, so the framing on screen stays the one being
    // rendered.
    refresh();
    runRender(*m_image, crop, m_renderCancelled);
}

// The arguments are taken by value because the coroutine and the worker can both outlive the
// sheet; copying the QImage only shares its pixels.
QCoro::Task<void> CoverCropSheet::runRender(QImage image, QRectF crop, std::shared_ptr<std::atomic_bool> cancelled)
{
    QPointer<CoverCropSheet> self(this);
    QFuture<QByteArray> rendering =
        QtConcurrent::run([image, crop, cancelled] { return CoverImageIO::renderCover(image, crop, *cancelled); });
    const QByteArray bytes = co_await rendering;
    // The flag is a parameter, not a member, so reading it does not depend on the sheet.
    if (!self || *cancelled)
        co_return;
    // Empty bytes mean the render failed. Saving ends, so the user can confirm again with the same
    // framing.
    if (bytes.isEmpty()) {
        m_saving = false;
        setFailed();
        refresh();
        co_return;
    }
    // Cleared before the callback, because closeEvent() and cancel() refuse to act while saving
    // and the owner may want to close the sheet from there. Nothing of the sheet is used after the
    // callback.
    m_saving = false;
    refresh();
    if (m_onConfirm)
        m_onConfirm(bytes);
}

void CoverCropSheet::setFailed()
{
    m_failed = true;
    // The label must be visible and carry its accessible name before the alert below is sent.
    refresh();
    // Said as well as shown: the message appears away from where the user was working.
    QAccessibleEvent alert(m_failure, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// Leaves the dialog open and only tells the owner, who decides whether to close it.
void CoverCropSheet::cancel()
{
    if (m_saving)
        return;
    if (m_onCancel)
        m_onCancel();
}

void CoverCropSheet::reject()
{
    // Escape: the same as "取消", and nothing while the cover is rendered.
    cancel();
}

void CoverCropSheet::closeEvent(QCloseEvent* event)
{
    if (m_saving) {
        event->ignore();
        return;
    }
    // For a visible dialog QDialog's handler calls reject(), so closing the window also ends in
    // cancel() and its callback.
    QDialog::closeEvent(event);
}

// Derives the state of every control from the members, so each change to them has to be followed
// by a call to this.
void CoverCropSheet::refresh()
{
    const bool hasPicture = m_image.has_value();
    // Exact comparison works here: reset() stores exactly 1 and a zero offset, and clampZoom()
    // returns exactly 1 at its lower end.
    const bool untouched = m_zoom == 1 && m_offset.isNull();
    m_failure->setVisible(m_failed);
    m_failure->setAccessibleName(m_failure->text());
    m_savingIndicator->setVisible(m_saving);
    m_cancel->setEnabled(!m_saving);
    m_reset->setEnabled(!m_saving && hasPicture && !untouched);
    m_confirm->setEnabled(!m_saving && hasPicture && m_cropSize.width() > 0 && m_cropSize.height() > 0);
    m_interaction->setInteractionEnabled(!m_saving);

    const QSizeF limits = CoverCropGeometry::maxOffset(pictureSize(), m_cropSize, m_zoom);
    const QPointF shown = clamped(m_offset);
    // Keeps the slider's range from being empty on an axis without room. A 1000 × 1000 picture in
    // a 360 × 640 frame at zoom 1 gets −140 to 140 sideways, and a disabled −1 to 1 up and down.
    const double mx = std::max(limits.width(), 1.0);
    const double my = std::max(limits.height(), 1.0);
    CropStageControls::updateSliders(m_sliders,
                                     {{m_zoom, CoverCropGeometry::minimumZoom, CoverCropGeometry::maximumZoom, !m_saving},
                                      {shown.x(), -mx, mx, limits.width() > 0 && !m_saving},
                                      {shown.y(), -my, my, limits.height() > 0 && !m_saving}},
                                     hasPicture);
    m_area->refresh();
}

} // namespace tessarin
