#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QUrl>

namespace tessarin {

// A 480 by 360 picture file with a diagonal gradient and a pale sun, for tours that post images.
inline QUrl tourPhoto(const QDir& folder, const QString& name, QColor from, QColor to)
{
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 480, 360);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(340, 110), 60, 60);
    painter.end();
    const QString path = folder.filePath(name);
    image.save(path);
    return QUrl::fromLocalFile(path);
}

} // namespace tessarin
