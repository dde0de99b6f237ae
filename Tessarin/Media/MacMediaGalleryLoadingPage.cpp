/*
 * Shows a progress badge in the middle of the pane over an optional still picture. The layout
 * places the badge, and paintEvent draws the picture and then the badge's plate at that place; the
 * spinner and the label are child widgets and so appear on top.
 */
#include "Tessarin/Media/MacMediaGalleryLoadingPage.h"

#include "Tessarin/Design/RegularMaterial.h"
#include "Tessarin/Design/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessarin {

MacMediaGalleryLoadingPage::MacMediaGalleryLoadingPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_badge = new QWidget(this);
    m_badge->setObjectName(QStringLiteral("loadingBadge"));
    auto* row = new QHBoxLayout(m_badge);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(new Spinner(16, m_badge));
    row->addWidget(new QLabel(tr("正在加载…"), m_badge));
    layout->addWidget(m_badge, 0, Qt::AlignCenter);
}

void MacMediaGalleryLoadingPage::setPlaceholder(std::optional<QImage> placeholder)
{
    // Without a value, or with a null image, just the badge is shown.
    m_placeholder = std::move(placeholder);
    update();
}

void MacMediaGalleryLoadingPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_placeholder && !m_placeholder->isNull()) {
        const QRectF room = QRectF(rect()).adjusted(24, 24, -24, -24);
        // Small thumbnails are enlarged too: 320 by 240 in a pane of 848 by 648 fills the 800 by
        // 600 left inside the margins.
        const QSizeF size = QSizeF(m_placeholder->size()).scaled(room.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(room.center() - QPointF(size.width() / 2, size.height() / 2), size), *m_placeholder);
    }
    QPainterPath plate;
    // The badge is a direct child, so its geometry is already in this widget's coordinates.
    plate.addRoundedRect(QRectF(m_badge->geometry()), 8, 8);
    painter.fillPath(plate, regularMaterial().in(this));
}

} // namespace tessarin
