#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace tessarin {

// A camera that hands out pictures. After start() it emits started() once it runs, or failed()
// with the text to show; frameArrived() while it runs. stop() ends it; nothing arrives after.
class CameraFrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void started();
    void failed(QString text);
    void frameArrived(QImage frame);
};

} // namespace tessarin
