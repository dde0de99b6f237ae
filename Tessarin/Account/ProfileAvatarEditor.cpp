/*
 * Loads a picture, lets the user move and zoom it under a square window, and renders the framed
 * part for a save callback. Gestures and sliders end in storeOffset(), which clamps the offset and
 * calls refresh() to bring the widgets in line with the members. Stage paints from those same
 * members and reports its size back through updateCropSide(), so the painted window and the saved
 * crop share one geometry. Loading and saving are coroutines that may outlive the editor, so they
 * check a QPointer after waiting before they touch it. While m_saving is set, the controls are
 * disabled and the dialog refuses to close.
 */
#include "Tessarin/Account/ProfileAvatarEditor.h"

#include "Tessarin/Account/ProfileAvatarImageIO.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/CropStageControls.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ProfileCropInteraction.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"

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

#include <algorithm>
#include <cmath>

namespace tessarin {
namespace {

using CropStageControls::sliderScale;

// What the pool thread hands back for one render: the PNG bytes, a failure text, or the cancelled
// flag if the save was called off before rendering began.
struct Rendered {
    QByteArray png;
    std::optional<QString> failure;
    bool cancelled = false;
};

} // namespace

// The black stage: the picture at its display size moved by the offset, the dimmed surround,
// the square's frame, and the interaction layer over all of it.
class ProfileAvatarEditor::Stage : public QWidget {
public:
    // Runs inside the editor's initialiser list, before m_interaction, the labels and the buttons
    // are set, so it may keep the editor pointer but must not use those members.
    explicit Stage(ProfileAvatarEditor* editor) : QWidget(editor), m_editor(editor)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

        m_loading = new QWidget(this);
        auto* column = new QVBoxLayout(m_loading);
        column->setSpacing(10);
        column->addWidget(new Spinner(20, m_loading), 0, Qt::AlignHCenter);
        auto* text = new QLabel(ProfileAvatarEditor::tr("正在读取图片…"), m_loading);
        QPalette white = text->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(white);
        text->setFont(Typography::font(Typography::Style::callout));
        column->addWidget(text, 0, Qt::AlignHCenter);
        m_failed = new AppIconView(AppIcon::photoAlert, AppIconVariant::outline, 34, this);
        m_failed->setColor(Qt::white);
    }

    // A picture hides both overlays, even when a failed save has set an error. Without a picture,
    // an error shows the icon and no error shows the loading notice. Neither overlay is in a
    // layout, so both are centred by hand here.
    void refresh()
    {
        const bool hasPicture = m_editor->m_image.has_value();
        m_loading->setVisible(!hasPicture && !m_editor->m_error);
        m_failed->setVisible(!hasPicture && m_editor->m_error);
        m_loading->adjustSize();
        m_loading->move((width() - m_loading->width()) / 2, (height() - m_loading->height()) / 2);
        m_failed->adjustSize();
        m_failed->move((width() - m_failed->width()) / 2, (height() - m_failed->height()) / 2);
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The interaction layer covers the whole stage, while the other children, apart from the
        // two overlays, are parked in a one-pixel square at the corner.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child != m_loading && child != m_failed)
                child->setGeometry(child == m_editor->m_interaction ? rect() : QRect(0, 0, 1, 1));
        // The window is the largest square that fits: a stage of 480 by 540 gives a side of 480.
        m_editor->updateCropSide(std::min(width(), height()));
        refresh();
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!m_editor->m_image)
            return;
        const QImage& image = *m_editor->m_image;
        const double side = m_editor->m_cropSide;
        if (side <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setClipRect(rect());
        const QSizeF picture = m_editor->pictureSize();
        const double scale = fillScale(picture, side) * std::max(m_editor->m_zoom, 1.0);
        const QPointF offset = clampOffset(m_editor->m_offset, picture, side, m_editor->m_zoom);
        const QPointF centre = QRectF(rect()).center();
        const QSizeF shown(picture.width() * scale, picture.height() * scale);
        // The offset moves the picture's centre away from the stage's centre, so half the shown
        // size is subtracted to get the top-left corner.
        painter.drawImage(QRectF(centre + offset - QPointF(shown.width() / 2, shown.height() / 2), shown), image);

        const QRectF window(centre - QPointF(side / 2, side / 2), QSizeF(side, side));
        QPainterPath mask;
        // With odd-even filling, the area inside both rectangles counts twice and stays clear, so
        // only the surround is dimmed.
        mask.setFillRule(Qt::OddEvenFill);
        mask.addRect(QRectF(rect()));
        mask.addRect(window);
        painter.fillPath(mask, QColor(0, 0, 0, int(0.6 * 255)));
        painter.setPen(QPen(QColor(255, 255, 255, int(0.85 * 255)), 1));
        painter.setBrush(Qt::NoBrush);
        // Half a unit inwards keeps the one-unit pen entirely inside the window.
        painter.drawRect(window.adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    ProfileAvatarEditor* m_editor;
    QWidget* m_loading;
    AppIconView* m_failed;
};

ProfileAvatarEditor::ProfileAvatarEditor(QUrl sourceURL, SaveAction onSave, QWidget* parent)
    : QDialog(parent), m_sourceURL(std::move(sourceURL)), m_onSave(std::move(onSave)),
      m_saveCancelled(std::make_shared<std::atomic_bool>(false)), m_stage(new Stage(this)),
      m_interaction(new ProfileCropInteraction(m_stage)), m_errorLabel(new QLabel(this)),
      m_savingIndicator(new Spinner(16, this)), m_cancel(new QPushButton(tr("取消"), this)),
      m_confirm(new QPushButton(tr("确定"), this))
{
    setFixedSize(editorWidth, editorHeight);
    setAutoFillBackground(true);
    setPalette(DesignTokens::palette(Appearance::dark));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    m_interaction->onPan = [this](QSizeF delta) { pan(delta); };
    m_interaction->onZoom = [this](double factor) { zoomBy(factor); };
    m_interaction->setAccessibleName(QString());

    // The stage speaks to assistive technologies as three sliders; they are never painted.
    m_sliders = CropStageControls::makeSliders(m_stage, {tr("头像缩放"), tr("头像左右位置"), tr("头像上下位置")});
    // Widgets made later stack above earlier ones, so the interaction layer is brought back in
    // front of the sliders to receive the pointer.
    m_interaction->raise();
    // Sliders hold whole numbers, so dividing by sliderScale turns their value back into a zoom
    // factor or an offset.
    connect(m_sliders[0], &QSlider::valueChanged, this, [this](int value) { setZoom(value / sliderScale); });
    connect(m_sliders[1], &QSlider::valueChanged, this, [this](int value) {
        // Each position slider changes one axis and keeps the other at its clamped value.
        const QPointF current = clampOffset(m_offset, pictureSize(), m_cropSide, m_zoom);
        storeOffset(QPointF(value / sliderScale, current.y()));
    });
    connect(m_sliders[2], &QSlider::valueChanged, this, [this](int value) {
        const QPointF current = clampOffset(m_offset, pictureSize(), m_cropSide, m_zoom);
        storeOffset(QPointF(current.x(), value / sliderScale));
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stage takes whatever height the controls leave. An error label that appears can
    // therefore shrink it, which leads through resizeEvent() to a new crop side.
    column->addWidget(m_stage, 1);

    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(24, 12, 24, 12);
    controls->setSpacing(12);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(Typography::font(Typography::Style::callout));
    QPalette white = m_errorLabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_errorLabel->setPalette(white);
    controls->addWidget(m_errorLabel);
    auto* row = new QHBoxLayout;
    m_cancel->setAutoDefault(false);
    m_cancel->setMinimumSize(44, 44);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"
                                           "QPushButton:disabled { color: rgba(255, 255, 255, 90); }"));
    connect(m_cancel, &QPushButton::clicked, this, &ProfileAvatarEditor::reject);
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_savingIndicator);
    CropStageControls::styleConfirmButton(m_confirm);
    connect(m_confirm, &QPushButton::clicked, this, &ProfileAvatarEditor::save);
    row->addWidget(m_confirm);
    controls->addLayout(row);
    column->addLayout(controls);
    refresh();
}

ProfileAvatarEditor::~ProfileAvatarEditor()
{
    // Only sets the flag and does not wait. The flag is shared, so the render and the coroutine
    // can still read it once the editor is gone.
    cancelSave();
}

QWidget* ProfileAvatarEditor::stage() const
{
    return m_stage;
}

double ProfileAvatarEditor::fillScale(QSizeF picture, double side)
{
    // The larger ratio wins so that no side of the window is left uncovered: 800 by 600 under a
    // side of 480 gives max(0.6, 0.8) = 0.8, shown as 640 by 480. The floor of 1 avoids dividing
    // by zero for an empty size.
    return std::max(side / std::max(picture.width(), 1.0), side / std::max(picture.height(), 1.0));
}

QSizeF ProfileAvatarEditor::offsetLimits(QSizeF picture, double side, double zoom)
{
    const double scale = fillScale(picture, side) * std::max(zoom, 1.0);
    // Half of what sticks out beyond the window on each axis. 800 by 600 under 480 gives 80 and 0
    // at zoom 1, and 400 and 240 at zoom 2. The floor of 0 also keeps the bounds in clampOffset()
    // in order, which std::clamp requires.
    return {std::max((picture.width() * scale - side) / 2, 0.0), std::max((picture.height() * scale - side) / 2, 0.0)};
}

QPointF ProfileAvatarEditor::clampOffset(QPointF offset, QSizeF picture, double side, double zoom)
{
    const QSizeF limit = offsetLimits(picture, side, zoom);
    return {std::clamp(offset.x(), -limit.width(), limit.width()), std::clamp(offset.y(), -limit.height(), limit.height())};
}

QRectF ProfileAvatarEditor::cropRect(QSizeF picture, double side, double zoom, QPointF offset)
{
    // Dividing by the scale turns points into picture pixels, and the offset is subtracted because
    // moving the picture right uncovers more of its left. For 800 by 600, side 480 and zoom 1, the
    // crop starts at x = 100 with no offset and at x = 0 with an offset of 80, and is 600 wide.
    // The side must be above 0, or the scale is 0; save() checks this.
    const double scale = fillScale(picture, side) * std::max(zoom, 1.0);
    const QPointF clamped = clampOffset(offset, picture, side, zoom);
    const double x = (picture.width() * scale - side) / (2 * scale) - clamped.x() / scale;
    const double y = (picture.height() * scale - side) / (2 * scale) - clamped.y() / scale;
    return {x, y, side / scale, side / scale};
}

QSizeF ProfileAvatarEditor::pictureSize() const
{
    return m_image ? QSizeF(m_image->size()) : QSizeF();
}

void ProfileAvatarEditor::storeOffset(QPointF offset)
{
    // Without a picture there are no limits to clamp to, so the offset is kept as given; runLoad()
    // passes it through here again once loading ends.
    m_offset = m_image ? clampOffset(offset, pictureSize(), m_cropSide, m_zoom) : offset;
    refresh();
}

void ProfileAvatarEditor::updateCropSide(double side)
{
    // The fill scale grows with the side, so scaling the offset alike keeps the same part framed:
    // from 480 to 432, an offset of 80 becomes 72. The first call has no earlier side to compare
    // with.
    if (m_cropSide > 0)
        m_offset *= side / m_cropSide;
    m_cropSide = side;
    storeOffset(m_offset);
}

void ProfileAvatarEditor::pan(QSizeF delta)
{
    storeOffset(m_offset + QPointF(delta.width(), delta.height()));
}

void ProfileAvatarEditor::zoomBy(double factor)
{
    setZoom(m_zoom * factor);
}

void ProfileAvatarEditor::setZoom(double value)
{
    const double zoom = std::clamp(value, minimumZoom, maximumZoom);
    // Scaling by the zoom ratio keeps the same picture point at the window's centre: from zoom 1
    // to 2, an offset of 40 becomes 80. The ratio uses the limited zoom, so zooming in further at
    // the maximum moves nothing. m_zoom starts at 1 and stays within the limits, so it is never 0
    // here.
    m_offset *= zoom / m_zoom;
    m_zoom = zoom;
    storeOffset(m_offset);
}

void ProfileAvatarEditor::refresh()
{
    const bool hasPicture = m_image.has_value();
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_savingIndicator->setVisible(m_saving);
    m_cancel->setEnabled(!m_saving);
    // The same conditions that save() checks before it starts.
    m_confirm->setEnabled(!m_saving && hasPicture && m_cropSide > 0);
    m_interaction->setInteractionEnabled(!m_saving);
    m_stage->setEnabled(!m_saving);

    const QSizeF limits = hasPicture ? offsetLimits(pictureSize(), m_cropSide, m_zoom) : QSizeF();
    const QPointF shown = hasPicture ? clampOffset(m_offset, pictureSize(), m_cropSide, m_zoom) : QPointF();
    // An axis without room to move still gets a range of -1 to 1 rather than an empty one, and its
    // slider is disabled.
    CropStageControls::updateSliders(
        m_sliders,
        {{m_zoom, minimumZoom, maximumZoom, !m_saving},
         {shown.x(), -std::max(limits.width(), 1.0), std::max(limits.width(), 1.0), limits.width() > 0 && !m_saving},
         {shown.y(), -std::max(limits.height(), 1.0), std::max(limits.height(), 1.0), limits.height() > 0 && !m_saving}},
        hasPicture);
    m_stage->refresh();
}

void ProfileAvatarEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show loads; showing the dialog again keeps the picture and its framing.
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

void ProfileAvatarEditor::load()
{
    m_image.reset();
    m_error.reset();
    m_zoom = 1;
    m_offset = QPointF();
    refresh();
    // The new generation number makes runLoad() drop the result of any earlier load still under
    // way. The task starts at the call and keeps running although its handle is dropped.
    runLoad(++m_loadGeneration);
}

QCoro::Task<void> ProfileAvatarEditor::runLoad(quint64 generation)
{
    QPointer<ProfileAvatarEditor> self(this);
    std::optional<QImage> loaded;
    QString failure;
    try {
        loaded = co_await ProfileAvatarImageIO::loadImage(m_sourceURL);
    } catch (const ProfileAvatarImageIO::Failure& error) {
        failure = error.description();
    }
    // The editor may have been destroyed during the wait, so self is tested before any member is
    // read.
    if (!self || generation != m_loadGeneration)
        co_return;
    if (loaded)
        m_image = std::move(loaded);
    else
        m_error = failure;
    storeOffset(m_offset);
}

void ProfileAvatarEditor::save()
{
    if (!m_image || m_saving || m_cropSide <= 0)
        return;
    m_saving = true;
    m_error.reset();
    const QRectF crop = cropRect(pictureSize(), m_cropSide, m_zoom, m_offset);
    // Each save gets its own flag, shared with the coroutine and the pool thread.
    m_saveCancelled = std::make_shared<std::atomic_bool>(false);
    refresh();
    performSave(*m_image, crop, m_saveCancelled);
}

// The arguments are taken by value so that the coroutine owns them across its waits, whatever
// happens to the editor.
QCoro::Task<void> ProfileAvatarEditor::performSave(QImage image, QRectF crop, std::shared_ptr<std::atomic_bool> cancelled)
{
    QPointer<ProfileAvatarEditor> self(this);
    // The lambda captures no editor pointer, so the pool thread stays away from the widgets. The
    // flag is read once, before rendering; a render that has begun runs to its end.
    QFuture<Rendered> rendering = QtConcurrent::run([image, crop, cancelled] {
        Rendered result;
        if (*cancelled) {
            result.cancelled = true;
            return result;
        }
        try {
            result.png = ProfileAvatarImageIO::renderAvatar(image, crop);
        } catch (const ProfileAvatarImageIO::Failure& error) {
            result.failure = error.description();
        }
        return result;
    });
    const Rendered rendered = co_await rendering;
    if (!self || *cancelled || rendered.cancelled)
        co_return;
    if (rendered.failure) {
        m_error = rendered.failure;
        m_saving = false;
        refresh();
        co_return;
    }
    // The callback is copied into the coroutine so that it stays alive while its task is awaited,
    // even if the editor goes away. With an empty callback, ok stays false and the save ends in
    // the error text.
    SaveAction onSave = m_onSave;
    bool ok = false;
    if (onSave) {
        const bool taken = co_await onSave(rendered.png);
        ok = taken;
    }
    if (!self || *cancelled)
        co_return;
    // Cleared on success and on failure alike, because reject() and closeEvent() refuse to close
    // while it is set.
    m_saving = false;
    if (ok) {
        refresh();
        accept();
        co_return;
    }
    m_error = tr("头像保存失败，请重试");
    refresh();
}

void ProfileAvatarEditor::cancelSave()
{
    if (m_saveCancelled)
        m_saveCancelled->store(true);
}

void ProfileAvatarEditor::reject()
{
    // While a save runs the editor cannot be dismissed.
    if (m_saving)
        return;
    QDialog::reject();
}

void ProfileAvatarEditor::closeEvent(QCloseEvent* event)
{
    // Closing by the window's own controls arrives here; ignoring the event keeps the dialog open
    // until the save has ended.
    if (m_saving) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace tessarin
