/*
 * Shows one picked image or video as a tile with a remove button in its top right corner. The
 * first time the tile is shown it starts load(), which asks for a thumbnail and records the
 * outcome in m_thumbnail and m_settled; paintEvent() chooses its look from these two. The button
 * is always there as a child widget but paints itself only while the tile is hovered or the button
 * has focus, so changes of either must repaint it. Pressing it only calls the host, which decides
 * what happens to the tile.
 */
#include "Tessarin/Moments/Composer/MomentComposerMediaTile.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace tessarin {

// Stays a visible widget even when it draws nothing. If it were hidden instead, the keyboard could
// not reach it, and focus is one of the two things that make it appear.
class MomentComposerMediaTile::RemoveButton : public QAbstractButton {
public:
    RemoveButton(MomentComposerMediaTile* tile) : QAbstractButton(tile), m_tile(tile)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(removeButtonSide, removeButtonSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_tile->removeButtonVisible())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.65f));
        painter.drawEllipse(QRectF(rect()));
        // Centres the 12 by 12 glyph: in a button 24 wide it starts at (24 - 12) / 2 = 6.
        const QRectF glyph(QPointF((width() - 12) / 2.0, (height() - 12) / 2.0), QSizeF(12, 12));
        AppIconView::paint(painter, glyph, AppIcon::close, AppIconVariant::outline, Qt::white);
    }
    // Focus decides whether the button is drawn, so gaining or losing it needs a repaint.
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        m_tile->update();
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        m_tile->update();
        update();
    }

private:
    MomentComposerMediaTile* m_tile;
};

// The tile does not own the thumbnail loader. The loader may be null, in which case the tile ends
// up with the failure look.
MomentComposerMediaTile::MomentComposerMediaTile(QUrl url, bool isVideo, LocalImageThumbnailLoader* thumbnails,
                                                 std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_isVideo(isVideo), m_thumbnails(thumbnails), m_onRemove(std::move(onRemove)),
      m_remove(new RemoveButton(this))
{
    setAttribute(Qt::WA_Hover);
    setAccessibleName(isVideo ? QCoreApplication::translate("MomentComposerMediaTile", "已选择视频")
                              : QCoreApplication::translate("MomentComposerMediaTile", "图片"));
    m_remove->setAccessibleName(removeTitle(isVideo));
    m_remove->setToolTip(removeTitle(isVideo));
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        // The host may drop this tile while it handles the removal.
        const std::function<void()> remove = m_onRemove;
        // The local copy is called because deleting the tile would destroy m_onRemove while it is
        // still running.
        if (remove)
            remove();
    });
    // The badge and the picture are painted, so the pointer over them counts as over the tile;
    // the button is a child, so the tile must follow the pointer over it too.
    m_remove->installEventFilter(this);
}

QAbstractButton* MomentComposerMediaTile::removeButton() const
{
    return m_remove;
}

QString MomentComposerMediaTile::removeTitle(bool isVideo)
{
    return isVideo ? QCoreApplication::translate("MomentComposerMediaTile", "移除视频")
                   : QCoreApplication::translate("MomentComposerMediaTile", "移除图片");
}

// Hovering serves the pointer, focus serves the keyboard; either is enough.
bool MomentComposerMediaTile::removeButtonVisible() const
{
    return m_hovering || m_remove->hasFocus();
}

void MomentComposerMediaTile::setHovering(bool hovering)
{
    // The tile's own enter event and the event filter can both report the same hover, and the
    // second report then costs no repaint.
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_remove->update();
}

void MomentComposerMediaTile::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void MomentComposerMediaTile::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

// Only Enter is watched. When the pointer moves from the button back onto the tile the hover must
// continue, and leaveEvent() ends it once the pointer leaves the tile. The event is not consumed,
// so the button still handles it.
bool MomentComposerMediaTile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_remove && event->type() == QEvent::Enter)
        setHovering(true);
    return QWidget::eventFilter(watched, event);
}

void MomentComposerMediaTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the button at the top right at any size. With a tile 100 wide, an inset of 4 and a
    // side of 24, it sits at x = 100 - 4 - 24 = 72 and y = 4.
    m_remove->move(width() - removeButtonInset - removeButtonSide, removeButtonInset);
}

void MomentComposerMediaTile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A tile can be shown several times; the flag keeps it to one load. A tile that is never shown
    // requests no thumbnail.
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

QCoro::Task<void> MomentComposerMediaTile::load()
{
    QPointer<MomentComposerMediaTile> self(this);
    const LocalImageThumbnailLoader::Request request{m_url, QStringLiteral("moment-composer"), previewPixelLimit};
    // Stays empty if there is no loader or the request throws, and paintEvent() then draws the
    // warning mark.
    std::optional<LocalImageThumbnail> loaded;
    try {
        if (m_thumbnails)
            loaded = co_await m_thumbnails->thumbnail(request);
    } catch (const std::exception&) {
        // Drawn as the failure look; the tile can still be removed.
    }
    // The tile may have been removed during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    m_thumbnail = std::move(loaded);
    // Tells a failed load from one still running, since m_thumbnail is empty in both.
    m_settled = true;
    update();
}

// Draws the bare panel while loading, then the picture, or a warning mark if there is none.
void MomentComposerMediaTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    painter.fillRect(frame, DesignTokens::panelBackground().light);
    if (m_thumbnail && !m_thumbnail->image.isNull()) {
        const QImage& image = m_thumbnail->image;
        // Fill the square keeping the aspect ratio; the overflow is cut off.
        const double scale = std::max(frame.width() / image.width(), frame.height() / image.height());
        // For a 400 by 200 image in a 100 by 100 tile the scale is max(0.25, 0.5) = 0.5. The
        // picture is drawn 200 by 100, starting at x = (100 - 200) / 2 = -50, so 50 are cut off on
        // each side.
        const QSizeF shown(image.width() * scale, image.height() * scale);
        // The saved state limits the clip and the smooth scaling to the picture.
        painter.save();
        painter.setClipRect(frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2),
                                 shown),
                          image);
        painter.restore();
    } else if (m_settled) {
        const QRectF mark(frame.center() - QPointF(10, 10), QSizeF(20, 20));
        AppIconView::paint(painter, mark, AppIcon::alertTriangle, AppIconVariant::outline,
                           DesignTokens::secondaryLabel().light);
    }
    // Drawn last, so the badge lies over the picture or the warning mark. The inset of 8 leaves a
    // play glyph of 24 in the circle of 40.
    if (m_isVideo) {
        const QRectF badge(frame.center() - QPointF(20, 20), QSizeF(40, 40));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.4f));
        painter.drawEllipse(badge);
        AppIconView::paint(painter, badge.adjusted(8, 8, -8, -8), AppIcon::play, AppIconVariant::filled, Qt::white);
    }
}

} // namespace tessarin
