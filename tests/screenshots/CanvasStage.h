#pragma once

#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationCanvas.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace tessarin::testing {

// Stands in for the window that hosts a canvas, and records what the canvas passes on.
struct CanvasHost : QWidget {
    QList<int> keys;
    int presses = 0;
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Shift && event->key() != Qt::Key_Control)
            keys.append(event->key());
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

inline QImage whitePicture()
{
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// A white 200 x 100 picture shown at twice its size: canvas (2x, 2y) is picture pixel (x, y).
struct CanvasStage {
    ScreenshotAnnotationDocument document{whitePicture(), QRectF(0, 0, 200, 100)};
    CanvasHost host;
    ScreenshotAnnotationCanvas* canvas = new ScreenshotAnnotationCanvas(&document, &host);

    CanvasStage()
    {
        host.resize(400, 200);
        canvas->setGeometry(0, 0, 400, 200);
        host.show();
    }

    static QPoint view(QPointF image) { return (image * 2).toPoint(); }
};

} // namespace tessarin::testing
