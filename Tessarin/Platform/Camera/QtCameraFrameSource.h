#pragma once

#include "Tessarin/Platform/Camera/CameraFrameSource.h"

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace tessarin {

// The system's default camera through Qt Multimedia. Without a camera, or when it cannot be
// opened or stops by itself, it says so with the text to show.
class QtCameraFrameSource final : public CameraFrameSource {
    Q_OBJECT
public:
    explicit QtCameraFrameSource(QObject* parent = nullptr);
    ~QtCameraFrameSource() override;

    void start() override;
    void stop() override;

private:
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QCamera> m_camera;
    bool m_running = false;
    bool m_stopped = false;
};

} // namespace tessarin
