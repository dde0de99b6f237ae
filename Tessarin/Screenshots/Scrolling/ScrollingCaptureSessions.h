#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>

namespace tessarin {

class ScreenshotScrollingCapture;

// The running scrolling captures: what keeps each one alive until it ends. Main thread.
class ScrollingCaptureSessions : public QObject {
    Q_OBJECT
public:
    explicit ScrollingCaptureSessions(QObject* parent = nullptr);

    // Takes the capture; it goes when it ends.
    void insert(ScreenshotScrollingCapture* capture);
    const QHash<QUuid, ScreenshotScrollingCapture*>& activeSessions() const { return m_active; }

private:
    QHash<QUuid, ScreenshotScrollingCapture*> m_active; // children of this object
};

} // namespace tessarin
