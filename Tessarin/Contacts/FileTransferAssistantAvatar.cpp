/*
 * Paints a fixed avatar from vector shapes, either as a widget of its own or, through the static
 * paint, into a painter that another view already holds; paintEvent goes through that same
 * function.
 */
#include "Tessarin/Contacts/FileTransferAssistantAvatar.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tessarin {

FileTransferAssistantAvatar::FileTransferAssistantAvatar(double size, std::optional<double> corner, QWidget* parent)
    : QWidget(parent), m_size(size), m_corner(corner)
{
    // Rounded up so that a fractional size is not cut off: 35.5 gives a widget of 36 pixels, and
    // paintEvent centres the box in it with 0.25 to spare on each side.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAccessibleName(tr("文件传输助手"));
}

void FileTransferAssistantAvatar::paint(QPainter& painter, const QRectF& box, std::optional<double> corner)
{
    const QColor green = DesignTokens::brandGreen().light;
    const double size = box.width();
    const double radius = corner.value_or(5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, green);
    const QPointF centre = box.center();
    // The icons scale with the box: at a width of 50 the folder is 28 wide and the arrow 14, set
    // 1.5 below the centre.
    const double folder = 0.56 * size;
    AppIconView::paint(painter, QRectF(centre.x() - folder / 2, centre.y() - folder / 2, folder, folder), AppIcon::folder,
                       AppIconVariant::outline, Qt::white);
    const double arrow = 0.28 * size;
    const double down = 0.03 * size;
    AppIconView::paint(painter, QRectF(centre.x() - arrow / 2, centre.y() - arrow / 2 + down, arrow, arrow),
                       AppIcon::arrowRight, AppIconVariant::outline, green);
    painter.restore();
}

void FileTransferAssistantAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size), m_corner);
}

} // namespace tessarin
