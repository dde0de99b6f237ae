/*
 * Draws a window's picture under a strip with its title and shows the result in a plain label,
 * because the shoot callback takes a widget, not an image.
 */
#include "tools/screenshot-tour/TourWindowFrame.h"

#include <QLabel>
#include <QPainter>
#include <QWidget>

namespace tessarin {

void shootFramedWindow(const TourShot& shoot, const QString& name, QWidget* window)
{
    QImage body = window->grab().toImage();
    // The 28 extra rows hold the title: a 560 by 660 window gives 560 by 688.
    QImage framed(body.width(), body.height() + 28, QImage::Format_ARGB32_Premultiplied);
    framed.fill(window->palette().color(QPalette::Window).darker(108));
    QPainter painter(&framed);
    painter.setPen(window->palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, 0, body.width(), 28), Qt::AlignCenter, window->windowTitle());
    painter.drawImage(0, 28, body);
    painter.end();
    shootPicture(shoot, name, framed);
}

void shootPicture(const TourShot& shoot, const QString& name, const QImage& picture)
{
    QLabel shot;
    shot.setPixmap(QPixmap::fromImage(picture));
    shot.resize(picture.size());
    shot.show();
    shoot(name, &shot);
}

} // namespace tessarin
